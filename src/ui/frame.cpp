// Placeholder until the frame loop lands.
namespace ui {
int placeholder_frame() { return 0; }
}
