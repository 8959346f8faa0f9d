#pragma once
// Which sizes and characters the font atlas is to hold, per font slot (one
// size of one family). Every slot holds printable ASCII and the base
// characters (the program's own texts'), the first atlas at the sizes the
// views use; every other size and character is asked for where a text that
// needs it is drawn, and arrives with the next rebuild of the atlas, which
// runs off the main thread. Plain bookkeeping: no fonts, no toolkit.
#include <cstddef>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

namespace app {

// ASCII is in every atlas, and control characters need no glyph; characters
// beyond 16 bits can be in none (the toolkit's characters are 16 bits).
bool atlas_takes(char32_t c);

// The size, in points, of the atlas font that draws a text of `size`: the
// next half point up (a text is drawn at most a little smaller than its font,
// never scaled up from a smaller one), within 4 to 128 points. The sizes the
// views name are whole or half points: each gets a font of its own.
float atlas_font_size(float size);

class GlyphBook {
 public:
  // `slots` slots, in the atlas already, each holding `base` (and so does
  // every slot added later, once built).
  explicit GlyphBook(size_t slots, std::vector<char32_t> base = {});
  // An atlas holding `base` at every slot has come: they count as held.
  void add_base(const std::vector<char32_t>& base);
  size_t slots() const { return slots_.size(); }
  // A slot for a new size, built with the next rebuild; returns its index.
  size_t add_slot();
  // The slot's font waits for a rebuild or is in the running one.
  bool slot_awaited(size_t slot) const;

  // Asks for `c` at `slot`; false (nothing changes) when it was asked for
  // before, when `slot` is out of range or when no atlas takes `c`.
  bool want(size_t slot, char32_t c);
  // Asked for at some time: in the atlas, in the running rebuild or waiting.
  bool asked(size_t slot, char32_t c) const;
  // Waiting for a rebuild or in the running one: a frame drawing it now shows
  // the fallback glyph until the rebuilt atlas arrives.
  bool awaited(size_t slot, char32_t c) const;

  // Every character awaited at some slot, in increasing order.
  std::vector<char32_t> awaited_chars() const;

  // Characters or slots wait and no rebuild runs.
  bool rebuild_due() const;
  bool building() const { return building_; }
  // Nothing waits and no rebuild runs.
  bool settled() const { return !building_ && !waiting_; }

  // Starts a rebuild: the waiting characters and slots join it. Returns, per
  // slot, the base characters and every character asked for so far, in
  // increasing order (the new atlas holds them besides ASCII at every
  // slot). Also with nothing waiting, to rebuild with what is held.
  std::vector<std::vector<char32_t>> start_rebuild();
  // The running rebuild has ended, its atlas swapped in or lost: its
  // characters and slots count as done either way, so one that no font holds
  // is not asked for again.
  void finish_rebuild();
  // The rebuild just started could not run (no thread): its characters and
  // slots wait again, for the next start.
  void abandon_rebuild();

 private:
  enum class Build { Done, Building, Waiting };
  struct Slot {
    std::set<char32_t> done, building, waiting;
    Build font = Build::Done;
  };
  std::vector<Slot> slots_;
  std::set<char32_t> base_;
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
