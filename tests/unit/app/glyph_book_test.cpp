#include "app/glyph_book.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using app::GlyphBook;

// A font holding ASCII and the given characters.
struct FakeFont {
  std::set<char32_t> chars;
  std::function<bool(char32_t)> has() const {
    return [this](char32_t c) { return c < 0x80 || chars.count(c) > 0; };
  }
};

std::vector<char32_t> all_of(const GlyphBook& book, size_t slot, const std::vector<char32_t>& candidates) {
  std::vector<char32_t> out;
  for (char32_t c : candidates)
    if (book.asked(slot, c)) out.push_back(c);
  return out;
}

TEST(CollectMissingChars, AsksOnlyForCharactersTheFontLacks) {
  struct Case {
    const char* name;
    std::string text;
    std::set<char32_t> font;
    size_t added;
    std::vector<char32_t> asked;
  };
  const std::vector<Case> cases = {
      {"ascii only", "Hello, 2.5bb (A/B)!", {}, 0, {}},
      {"all present", "欢迎,王", {U'欢', U'迎', U'王', U','}, 0, {}},
      {"new ones", "夜深了,王晰犇鱻", {U'夜', U'深', U'了', U'王', U','}, 3, {U'晰', U'犇', U'鱻'}},
      {"repeated character once", "鱻鱻 鱻", {}, 1, {U'鱻'}},
      {"beyond 16 bits never", "好🎉", {U'好'}, 0, {}},
      {"invalid bytes as the replacement character", std::string("a\xff" "b"), {}, 1, {U'\uFFFD'}},
      {"empty", "", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphBook book(3);
    FakeFont f{c.font};
    const app::MissingChars m = app::collect_missing_chars(c.text, 1, f.has(), book);
    EXPECT_EQ(m.added, c.added);
    EXPECT_EQ(m.awaited, c.added > 0);
    EXPECT_EQ(all_of(book, 1, {U'晰', U'犇', U'鱻', U'\uFFFD', U'王', U'好', U'🎉'}), c.asked);
    // Other slots are untouched, and nothing is due without a new character.
    EXPECT_FALSE(book.asked(0, U'鱻'));
    EXPECT_EQ(book.rebuild_due(), c.added > 0);
  }
}

TEST(CollectMissingChars, AsksOncePerSlotAndNotAgainAfterARebuildThatFoundNoGlyph) {
  GlyphBook book(2);
  FakeFont f;
  EXPECT_EQ(app::collect_missing_chars("犇", 0, f.has(), book).added, 1u);
  EXPECT_EQ(app::collect_missing_chars("犇", 0, f.has(), book).added, 0u);
  // The same character at another size is its own request.
  EXPECT_EQ(app::collect_missing_chars("犇", 1, f.has(), book).added, 1u);
  book.start_rebuild();
  EXPECT_TRUE(app::collect_missing_chars("犇", 0, f.has(), book).awaited);
  book.finish_rebuild();
  // No font had it: the fallback shows, and no new rebuild is asked for.
  const app::MissingChars m = app::collect_missing_chars("犇", 0, f.has(), book);
  EXPECT_EQ(m.added, 0u);
  EXPECT_FALSE(m.awaited);
  EXPECT_FALSE(book.rebuild_due());
  EXPECT_TRUE(book.settled());
}

TEST(GlyphBook, CharactersAskedDuringARebuildWaitForTheNextOne) {
  GlyphBook book(2);
  EXPECT_TRUE(book.settled());
  EXPECT_TRUE(book.want(0, U'晰'));
  EXPECT_TRUE(book.rebuild_due());
  const auto first = book.start_rebuild();
  EXPECT_EQ(first, (std::vector<std::vector<char32_t>>{{U'晰'}, {}}));
  EXPECT_TRUE(book.building());
  EXPECT_FALSE(book.rebuild_due());

  EXPECT_TRUE(book.want(1, U'鱻'));
  EXPECT_FALSE(book.want(0, U'晰'));  // in the running rebuild
  EXPECT_FALSE(book.rebuild_due());   // one rebuild at a time
  EXPECT_FALSE(book.settled());
  book.finish_rebuild();
  EXPECT_TRUE(book.rebuild_due());
  EXPECT_FALSE(book.awaited(0, U'晰'));
  EXPECT_TRUE(book.awaited(1, U'鱻'));

  // Each rebuild starts from the font files: it carries everything asked so far.
  EXPECT_TRUE(book.want(0, U'王'));
  const auto second = book.start_rebuild();
  EXPECT_EQ(second, (std::vector<std::vector<char32_t>>{{U'晰', U'王'}, {U'鱻'}}));
  book.finish_rebuild();
  EXPECT_TRUE(book.settled());
}

TEST(GlyphBook, ARebuildThatCouldNotStartLeavesItsCharactersAndSizesWaiting) {
  GlyphBook book(1);
  EXPECT_TRUE(book.want(0, U'晰'));
  EXPECT_EQ(book.add_slot(), 1u);
  EXPECT_TRUE(book.want(1, U'课'));
  const auto tried = book.start_rebuild();
  book.abandon_rebuild();
  EXPECT_FALSE(book.building());
  EXPECT_TRUE(book.rebuild_due());
  EXPECT_TRUE(book.awaited(0, U'晰'));
  EXPECT_TRUE(book.slot_awaited(1));
  EXPECT_FALSE(book.want(0, U'晰'));  // still asked for, not twice
  // The next start carries the same.
  EXPECT_EQ(book.start_rebuild(), tried);
  book.finish_rebuild();
  EXPECT_TRUE(book.settled());
  EXPECT_FALSE(book.slot_awaited(1));
}

TEST(GlyphBook, RefusesWhatNoAtlasTakesAndSlotsOutOfRange) {
  GlyphBook book(1);
  EXPECT_FALSE(book.want(0, U'A'));
  EXPECT_FALSE(book.want(0, U'\n'));
  EXPECT_FALSE(book.want(0, U'🎉'));
  EXPECT_FALSE(book.want(1, U'王'));
  EXPECT_FALSE(book.asked(1, U'王'));
  EXPECT_TRUE(book.want(0, U'·'));
  EXPECT_TRUE(book.asked(0, U'·'));
  EXPECT_FALSE(app::atlas_takes(char32_t{0xD800}));
  EXPECT_TRUE(app::atlas_takes(U'\uFFFD'));
}

TEST(AtlasFontSize, EveryNamedSizeIsItsOwnAndOthersGoUpToTheNextHalfPoint) {
  struct Case {
    float size, font;
  };
  const Case cases[] = {
      {14.0f, 14.0f},   {11.5f, 11.5f},     {12.5f, 12.5f}, {16.0f, 16.0f}, {19.0f, 19.0f}, {24.0f, 24.0f},
      {38.0f, 38.0f},   {9.0f, 9.0f},       {13.3f, 13.5f}, {13.6f, 14.0f}, {12.01f, 12.5f},
      {12.5000001f, 12.5f},  // computed sizes keep a named one
      {2.0f, 4.0f},     {500.0f, 128.0f},   {-1.0f, 4.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(app::atlas_font_size(c.size), c.font) << c.size;
  EXPECT_FLOAT_EQ(app::atlas_font_size(std::numeric_limits<float>::quiet_NaN()), 4.0f);
  EXPECT_FLOAT_EQ(app::atlas_font_size(std::numeric_limits<float>::infinity()), 128.0f);
  // Never below the size asked for, within the range (but for a hair of
  // rounding in a computed size).
  for (float s = 4.0f; s <= 128.0f; s += 0.37f) EXPECT_GE(app::atlas_font_size(s), s - 5e-4f) << s;
}

TEST(GlyphBook, ASlotAddedForANewSizeIsBuiltWithTheNextRebuild) {
  GlyphBook book(1);
  EXPECT_FALSE(book.slot_awaited(0));
  EXPECT_TRUE(book.settled());

  EXPECT_EQ(book.add_slot(), 1u);
  EXPECT_TRUE(book.slot_awaited(1));
  EXPECT_TRUE(book.rebuild_due());  // a new size alone makes a rebuild due
  EXPECT_TRUE(book.want(1, U'课'));
  const auto first = book.start_rebuild();
  EXPECT_EQ(first, (std::vector<std::vector<char32_t>>{{}, {U'课'}}));
  EXPECT_TRUE(book.slot_awaited(1));

  // A size asked for while a rebuild runs waits for the next one.
  EXPECT_EQ(book.add_slot(), 2u);
  EXPECT_FALSE(book.rebuild_due());
  book.finish_rebuild();
  EXPECT_FALSE(book.slot_awaited(1));
  EXPECT_TRUE(book.slot_awaited(2));
  EXPECT_TRUE(book.rebuild_due());
  EXPECT_EQ(book.start_rebuild().size(), 3u);
  book.finish_rebuild();
  EXPECT_FALSE(book.slot_awaited(2));
  EXPECT_TRUE(book.settled());
  EXPECT_FALSE(book.slot_awaited(3));  // no such slot
}

}  // namespace

namespace {

TEST(GlyphBook, BaseCharactersAreHeldAtEverySlotAndGoIntoEveryRebuild) {
  GlyphBook book(2, {U'训', U'练', U'A', U'🎉'});
  FakeFont f;  // a slot added later has no font yet: it lacks them all
  const size_t added = book.add_slot();
  for (size_t slot : {size_t{0}, size_t{1}, added}) {
    SCOPED_TRACE(slot);
    EXPECT_TRUE(book.asked(slot, U'训'));
    EXPECT_FALSE(book.awaited(slot, U'训'));
    const app::MissingChars m = app::collect_missing_chars("训练", slot, f.has(), book);
    EXPECT_EQ(m.added, 0u);
    EXPECT_FALSE(m.awaited);
  }
  EXPECT_EQ(app::collect_missing_chars("训鱻", 1, f.has(), book).added, 1u);
  EXPECT_EQ(book.awaited_chars(), (std::vector<char32_t>{U'鱻'}));
  // Every slot is rebuilt with them (ASCII and characters beyond 16 bits are
  // no atlas's to take), the new one too.
  const std::vector<std::vector<char32_t>> all = book.start_rebuild();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (std::vector<char32_t>{U'练', U'训'}));
  EXPECT_EQ(all[1], (std::vector<char32_t>{U'练', U'训', U'鱻'}));
  EXPECT_EQ(all[2], (std::vector<char32_t>{U'练', U'训'}));
  EXPECT_EQ(book.awaited_chars(), (std::vector<char32_t>{U'鱻'}));
  book.finish_rebuild();
  EXPECT_TRUE(book.settled());
  EXPECT_TRUE(book.awaited_chars().empty());
}

}  // namespace
