#pragma once
// Which characters the font atlas is to hold, per font slot (one size of one
// family). The first atlas holds printable ASCII only; every other character
// is asked for where a text that needs it is drawn, and arrives with the next
// rebuild of the atlas, which runs off the main thread. Plain bookkeeping:
// no fonts, no toolkit.
#include <cstddef>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

namespace app {

// ASCII is in every atlas, and control characters need no glyph; characters
// beyond 16 bits can be in none (the toolkit's characters are 16 bits).
bool atlas_takes(char32_t c);

class GlyphBook {
 public:
  explicit GlyphBook(size_t slots);
  size_t slots() const { return slots_.size(); }

  // Asks for `c` at `slot`; false (nothing changes) when it was asked for
  // before, when `slot` is out of range or when no atlas takes `c`.
  bool want(size_t slot, char32_t c);
  // Asked for at some time: in the atlas, in the running rebuild or waiting.
  bool asked(size_t slot, char32_t c) const;
  // Waiting for a rebuild or in the running one: a frame drawing it now shows
  // the fallback glyph until the rebuilt atlas arrives.
  bool awaited(size_t slot, char32_t c) const;

  // Characters wait and no rebuild runs.
  bool rebuild_due() const;
  bool building() const { return building_; }
  // Nothing waits and no rebuild runs.
  bool settled() const { return !building_ && !waiting_; }

  // Starts a rebuild: the waiting characters join it. Returns, per slot,
  // every character asked for so far, in increasing order (the new atlas
  // holds them besides ASCII). Call only when `rebuild_due()`.
  std::vector<std::vector<char32_t>> start_rebuild();
  // The running rebuild has ended, its atlas swapped in or lost: its
  // characters count as done either way, so one that no font holds is not
  // asked for again.
  void finish_rebuild();

 private:
  struct Slot {
    std::set<char32_t> done, building, waiting;
  };
  std::vector<Slot> slots_;
  bool building_ = false;
  bool waiting_ = false;
};

struct MissingChars {
  size_t added = 0;       // newly asked for
  bool awaited = false;   // the text needs a character a rebuild will bring
};

// Asks, at `slot`, for every character of the UTF-8 `text` that the slot's
// font lacks (`has_glyph` false). Invalid bytes count as U+FFFD, as the
// toolkit draws them.
MissingChars collect_missing_chars(std::string_view text, size_t slot, const std::function<bool(char32_t)>& has_glyph,
                                   GlyphBook& book);

}  // namespace app
