/*
 * Tracks, for each font slot, which characters are built, being built or still waiting, so that
 * one rebuild at a time can cover everything asked for meanwhile. collect_missing_chars finds
 * characters of a text without a glyph and files them through want. Once rebuild_due says so,
 * start_rebuild moves the waiting ones to building and returns the character lists. The caller
 * ends that round with finish_rebuild, or with abandon_rebuild, which puts them back in the queue.
 */
#include "app/glyph_book.h"

#include <cmath>
#include <utility>

#include "util/unicode.h"

namespace app {

bool atlas_takes(char32_t c) { return c >= 0xA0 && c <= 0xFFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// Rounds up to half steps within 4 to 128, so nearby sizes share one font: 12.3 becomes 12.5.
float atlas_font_size(float size) {
  constexpr float kSmallest = 4.0f, kLargest = 128.0f;
  if (!(size > kSmallest)) return kSmallest;  // NaN too
  if (size >= kLargest) return kLargest;
  // A hair's tolerance, so that a size computed as 12.5000001 stays 12.5.
  return std::ceil(size * 2.0f - 1e-3f) / 2.0f;
}

GlyphBook::GlyphBook(size_t slots, std::vector<char32_t> base) : slots_(slots) {
  for (char32_t c : base)
    if (atlas_takes(c)) base_.insert(c);
}

// This alone makes no rebuild due; the characters join the lists of the next one started.
void GlyphBook::add_base(const std::vector<char32_t>& base) {
  for (char32_t c : base)
    if (atlas_takes(c)) base_.insert(c);
}

// A new slot waits for its font even with no character wanted, hence the flag. Added during a
// rebuild, it stays waiting until the next one.
size_t GlyphBook::add_slot() {
  Slot s;
  s.font = Build::Waiting;
  slots_.push_back(std::move(s));
  waiting_ = true;
  return slots_.size() - 1;
}

bool GlyphBook::slot_awaited(size_t slot) const { return slot < slots_.size() && slots_[slot].font != Build::Done; }

bool GlyphBook::want(size_t slot, char32_t c) {
  if (slot >= slots_.size() || !atlas_takes(c) || asked(slot, c)) return false;
  slots_[slot].waiting.insert(c);
  waiting_ = true;
  return true;
}

bool GlyphBook::asked(size_t slot, char32_t c) const {
  if (slot >= slots_.size()) return false;
  const Slot& s = slots_[slot];
  return base_.count(c) || s.done.count(c) || s.building.count(c) || s.waiting.count(c);
}

// Base characters count as asked but not as awaited.
bool GlyphBook::awaited(size_t slot, char32_t c) const {
  if (slot >= slots_.size()) return false;
  const Slot& s = slots_[slot];
  return s.building.count(c) || s.waiting.count(c);
}

std::vector<char32_t> GlyphBook::awaited_chars() const {
  std::set<char32_t> all;
  for (const Slot& s : slots_) {
    all.insert(s.building.begin(), s.building.end());
    all.insert(s.waiting.begin(), s.waiting.end());
  }
  return {all.begin(), all.end()};
}

bool GlyphBook::rebuild_due() const { return waiting_ && !building_; }

// Each list is complete, with base, done and new characters in code point order, even for a slot
// that has nothing new.
std::vector<std::vector<char32_t>> GlyphBook::start_rebuild() {
  std::vector<std::vector<char32_t>> all(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    s.building.merge(s.waiting);
    s.waiting.clear();
    if (s.font == Build::Waiting) s.font = Build::Building;
    std::set<char32_t> every = base_;
    every.insert(s.done.begin(), s.done.end());
    every.insert(s.building.begin(), s.building.end());
    all[i].assign(every.begin(), every.end());
  }
  waiting_ = false;
  building_ = true;
  return all;
}

// waiting_ is left alone, so characters wanted during the build make the next rebuild due at once.
void GlyphBook::finish_rebuild() {
  for (Slot& s : slots_) {
    s.done.merge(s.building);
    s.building.clear();
    if (s.font == Build::Building) s.font = Build::Done;
  }
  building_ = false;
}

void GlyphBook::abandon_rebuild() {
  for (Slot& s : slots_) {
    // This must be tested before the merge empties the building set. With nothing to put back, no
    // retry becomes due.
    if (!s.building.empty()) waiting_ = true;
    s.waiting.merge(s.building);
    s.building.clear();
    if (s.font == Build::Building) {
      s.font = Build::Waiting;
      waiting_ = true;
    }
  }
  building_ = false;
}

MissingChars collect_missing_chars(std::string_view text, size_t slot, const std::function<bool(char32_t)>& has_glyph,
                                   GlyphBook& book) {
  MissingChars out;
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    // The decoder moves i past the character, which is what carries the loop on.
    const char32_t c = util::decode_utf8(text, i);
    if (!atlas_takes(c) || has_glyph(c)) continue;
    if (book.want(slot, c)) ++out.added;
    // Asked separately from want, which refuses a character already queued. One that was built and
    // still has no glyph is neither added nor awaited, so a text does not wait for it forever.
    if (book.awaited(slot, c)) out.awaited = true;
  }
  return out;
}

}  // namespace app
