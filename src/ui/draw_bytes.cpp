/*
 * Flattens a frame into one byte string by appending raw object bytes, each list's commands ahead
 * of its vertices and indices.
 */
#include "ui/draw_bytes.h"

namespace ui {

namespace {

// With float coordinates and a 32-bit colour that is 2 * 8 + 4 = 20 bytes; padding could hold
// chance values and make equal frames differ.
static_assert(sizeof(ImDrawVert) == 2 * sizeof(ImVec2) + sizeof(ImU32), "vertices are copied whole: no padding");

template <class T>
void put(std::vector<unsigned char>& out, const T& v) {
  const auto* p = reinterpret_cast<const unsigned char*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

template <class T>
void put_all(std::vector<unsigned char>& out, const ImVector<T>& v) {
  // The count goes first, so that where an array ends shows in the bytes.
  put(out, v.Size);
  const auto* p = reinterpret_cast<const unsigned char*>(v.Data);
  out.insert(out.end(), p, p + static_cast<size_t>(v.size_in_bytes()));
}

}  // namespace

void draw_bytes(const ImDrawData* data, int fb_width, int fb_height, std::vector<unsigned char>& out) {
  out.clear();
  put(out, fb_width);
  put(out, fb_height);
  // Without valid data only the two sizes remain, so such frames compare equal at one framebuffer
  // size.
  if (!data || !data->Valid) return;
  put(out, data->DisplayPos);
  put(out, data->DisplaySize);
  put(out, data->FramebufferScale);
  put(out, data->CmdListsCount);
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* l = data->CmdLists[i];
    put(out, l->CmdBuffer.Size);
    for (const ImDrawCmd& c : l->CmdBuffer) {
      put(out, c.ClipRect);
      put(out, c.TextureId);
      put(out, c.VtxOffset);
      put(out, c.IdxOffset);
      put(out, c.ElemCount);
      // Callbacks count by address: a change in what the data pointer leads to goes unseen.
      put(out, c.UserCallback);
      put(out, c.UserCallbackData);
    }
    put_all(out, l->VtxBuffer);
    put_all(out, l->IdxBuffer);
  }
}

}  // namespace ui
