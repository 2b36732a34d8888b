#include "game/equip_compose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/equip.h"
#include "game/equipment_cache.h"

namespace {

// Palette 13's reference colours: green 1 and the entry in the low bits, so
// that entry 14 (the outline) is 0x04E. Palette 14's: green 2.
int16_t ref(int entry) { return static_cast<int16_t>(0x040 | entry); }
int16_t ref14(int entry) { return static_cast<int16_t>(0x080 | entry); }
constexpr int16_t kOutline = 0x04E;

struct TestArt {
  HeroArtSet art;
  uint8_t columns[3][2];
  ShieldGridRow grid[3][kShieldGridRows];  // kinds 0..2, one pose each
  VisualEquipmentData data;
};

TestArt* make_art() {
  auto* t = new TestArt;
  std::memset(t, 0, sizeof *t);
  for (int i = 1; i < 16; ++i) {
    t->art.palettes[0][i] = static_cast<uint16_t>(ref(i));
    t->art.palettes[1][i] = static_cast<uint16_t>(ref14(i));
  }
  const uint8_t columns[3][2] = {{2, 9}, {6, 11}, {0, 15}};
  std::memcpy(t->columns, columns, sizeof columns);
  for (auto& kind : t->grid) {
    for (auto& row : kind) std::memset(row, '.', kHeroCellWidth);
  }
  const int8_t guards[kEquipGuardOffsets][2] = {{-1, -2}, {-1, 2}, {0, -2}, {0, 2}, {1, -1}, {1, 1}};
  std::memcpy(t->data.guard_offsets, guards, sizeof guards);
  for (int j = 0; j < 16; ++j) {
    t->data.second_palette_index[0][j] = static_cast<uint8_t>((j + 1) & 15);
    t->data.second_palette_index[1][j] = static_cast<uint8_t>(j);
  }
  t->data.art = &t->art;
  t->data.shield_kinds = 3;
  t->data.shield_poses = 1;
  t->data.shield_columns = t->columns;
  t->data.letter_grid = t->grid;
  return t;
}

EquipCell blank_cell() {
  EquipCell cell;
  std::memset(&cell, 0, sizeof cell);
  cell.anchor_row = -1;
  cell.anchor_col = -1;
  for (int16_t& c : cell.colours) c = kEquipTransparent;
  return cell;
}

// Classes along a row from a column, one hex digit each ('.' leaves it).
void put(EquipCell* cell, int row, int col, const char* classes) {
  for (int k = 0; classes[k] != '\0'; ++k) {
    if (classes[k] == '.') continue;
    const char ch = classes[k];
    cell->classes[row * kHeroCellWidth + col + k] =
        static_cast<uint8_t>(ch <= '9' ? ch - '0' : ch - 'a' + 10);
  }
}

// The class colours, as the composer gives them before these steps.
void paint(EquipCell* cell) {
  for (int p = 0; p < kHeroCellPixels; ++p) {
    cell->colours[p] = cell->classes[p] == 0 ? kEquipTransparent : ref(cell->classes[p]);
  }
}

// Rows r0..r1, columns c0..c1 as text: '.' transparent, a hex digit for
// palette 13's entry, a legend letter for other colours, '?' for the rest.
std::vector<std::string> picture(const EquipCell& cell, int r0, int r1, int c0, int c1,
                                 const std::map<int16_t, char>& legend = {}) {
  std::vector<std::string> rows;
  for (int r = r0; r <= r1; ++r) {
    std::string s;
    for (int c = c0; c <= c1; ++c) {
      const int16_t colour = cell.colours[r * kHeroCellWidth + c];
      char ch = '?';
      if (colour == kEquipTransparent) {
        ch = '.';
      } else if (legend.count(colour) != 0) {
        ch = legend.at(colour);
      } else if ((colour & ~0xF) == 0x040) {
        ch = "0123456789abcdef"[colour & 0xF];
      }
      s += ch;
    }
    rows.push_back(s);
  }
  return rows;
}

// Blade pixels in a core ramp colour (0x1C0..0x1C9 in the test weapon): the
// kept ones; the pixel above the top turns outline and the tip may cover it.
int count_kept_blade(const EquipCell& cell) {
  int n = 0;
  for (int p = 0; p < kHeroCellPixels; ++p) {
    n += cell.classes[p] == kHeroClassBlade && (cell.colours[p] & ~0xF) == 0x1C0;
  }
  return n;
}

WeaponRecord test_weapon(int32_t length) {
  WeaponRecord w{};
  w.length = length;
  for (int k = 0; k < kEquipRampColours; ++k) {
    w.core_ramp[k] = static_cast<uint16_t>(0x1C0 + k);
    w.first_edge_ramp[k] = static_cast<uint16_t>(0x180 + k);
    w.second_edge_ramp[k] = static_cast<uint16_t>(0x140 + k);
  }
  w.tip_colour = 0x0FF;
  w.guard_colour = 0x111;
  return w;
}

const std::map<int16_t, char> kBladeLegend = {
    {0x1C0, 'A'}, {0x1C1, 'B'}, {0x1C2, 'C'}, {0x180, 'a'}, {0x181, 'b'}, {0x182, 'c'},
    {0x140, 'p'}, {0x141, 'q'}, {0x142, 'r'}, {0x0FF, 'T'}, {0x111, 'G'}};

// A blade of `count` pixels on column 5 ending at row 29, outlined left and
// right, with a cap of outline above it.
EquipCell blade_cell(int count) {
  EquipCell cell = blank_cell();
  const int top = 30 - count;
  for (int r = top; r <= 29; ++r) put(&cell, r, 4, "ebe");
  put(&cell, top - 1, 5, "e");
  return cell;
}

TEST(EquipBlade, ShortenedBladeWithRampsEdgesTipSwapAndGuard) {
  static TestArt* art = make_art();
  EquipCell cell = blade_cell(20);
  put(&cell, 29, 7, "3");  // the guard, at the fourth offset from the base
  put(&cell, 30, 6, "3");  // class 3 at a later offset keeps its colour
  paint(&cell);
  WeaponRecord w = test_weapon(3);
  w.tip_length_flag = 1;
  w.tip_swap_flag = 1;
  equip_draw_blade(&art->data, &w, &cell);
  // 20 x 3 / 10 = 6 kept from the base up, core ramp 0 0 1 1 2 and the last
  // ramp[L - 1]; the outline of the removed part goes on rows 0..21 only;
  // row 29's right outline has class 3 beyond it and takes no edge colour.
  const std::vector<std::string> expected = {
      ".......",  // 20
      ".......",  //
      "..eTe..",  // two tip pixels above the top
      "..eTe..",  //
      ".erCce.",  // the top: edge colours swapped sideways
      ".ecCre.",  //
      ".ebBqe.",  //
      ".ebBqe.",  //
      ".eaApe.",  //
      ".eaAeG.",  // the base, and the guard
      "...T3..",  // two tip pixels below the base
      "...T...",  // 31
  };
  EXPECT_EQ(picture(cell, 20, 31, 2, 8, kBladeLegend), expected);
  EXPECT_EQ(picture(cell, 0, 19, 0, 15), std::vector<std::string>(20, std::string(16, '.')));
}

TEST(EquipBlade, OneTipPixelAndNoSwapWithTwoKept) {
  static TestArt* art = make_art();
  EquipCell cell = blade_cell(4);  // 4 x 1 / 10 rounds to 0: 2 kept
  paint(&cell);
  WeaponRecord w = test_weapon(1);
  w.tip_swap_flag = 1;
  equip_draw_blade(&art->data, &w, &cell);
  const std::vector<std::string> expected = {
      "...e...",  // 25: outline below row 22 stays though its blade went
      "..e.e..",  //
      "..eTe..",  // one tip pixel over the closing outline
      ".eaApe.",  // the top keeps its sides: two kept, no swap
      ".eaApe.",  // the base
      "...T...",  //
      ".......",  // 31
  };
  EXPECT_EQ(picture(cell, 25, 31, 2, 8, kBladeLegend), expected);
}

TEST(EquipBlade, KeptCountRoundsToEvenWithinTwoAndAll) {
  static TestArt* art = make_art();
  struct Case {
    int count;
    int32_t length;  // -1: no weapon
    int masked;      // blade rows from the top under the frame masks
    int kept;
  };
  const Case cases[] = {
      {20, 3, 0, 6},   {20, 10, 0, 20}, {5, 1, 0, 2},  {5, 3, 0, 2},   // 1.5 -> 2
      {5, 5, 0, 2},                                                     // 2.5 -> 2
      {5, 7, 0, 4},                                                     // 3.5 -> 4
      {9, 5, 0, 4},                                                     // 4.5 -> 4
      {11, 5, 0, 6},                                                    // 5.5 -> 6
      {3, 10, 0, 3},   {1, 10, 0, 1},  {1, 0, 0, 1},   {20, -1, 0, 0},
      {20, 5, 10, 5},  // the 10 under the frame masks are not listed
  };
  for (const Case& k : cases) {
    EquipCell cell = blade_cell(k.count);
    for (int r = 30 - k.count; r < 30 - k.count + k.masked; ++r) cell.frame_masks[r] = 1u << 5;
    paint(&cell);
    WeaponRecord w = test_weapon(k.length);
    equip_draw_blade(&art->data, k.length < 0 ? nullptr : &w, &cell);
    EXPECT_EQ(count_kept_blade(cell), k.kept) << k.count << " pixels, length " << k.length;
    if (k.masked > 0) {
      EXPECT_EQ(cell.colours[(30 - k.count) * kHeroCellWidth + 5], ref(11));
    }
  }
}

TEST(EquipBlade, NoWeaponClearsTheBladeAndItsOutlineAboveRow22) {
  static TestArt* art = make_art();
  EquipCell cell = blade_cell(20);
  put(&cell, 15, 3, "1");  // a body pixel keeps the outline beside it
  paint(&cell);
  equip_draw_blade(&art->data, nullptr, &cell);
  EXPECT_EQ(picture(cell, 13, 17, 3, 6), (std::vector<std::string>{"....", ".e..", "1e..", ".e..", "...."}));
  EXPECT_EQ(picture(cell, 21, 23, 3, 7), (std::vector<std::string>{".....", ".e.e.", ".e.e."}));
}

// Shield colour for (letter, shade): green 4, the letter in red, the shade in blue.
int16_t shade_colour(int letter, int shade) { return static_cast<int16_t>(0x100 | letter << 3 | shade); }

ShieldRecord test_shield() {
  ShieldRecord s{};
  for (int l = 0; l < kShieldLetters; ++l) {
    for (int k = 0; k < kShieldShades; ++k) s.colours[l][k] = static_cast<uint16_t>(shade_colour(l, k));
  }
  s.line_colour = 0x1FF;
  s.first_extra_colour = 0x0C1;
  s.second_extra_colour = 0x0C2;
  return s;
}

enum Letter { S, C, M, A, B, K, L, F };

TEST(EquipShield, LettersAndShadesPerClass) {
  static TestArt* art = make_art();
  std::memcpy(art->grid[2][16 - 13], "SCMABKLF", 8);
  struct Case {
    int col;
    int cls;
    int letter;  // -1: left alone
    int shade;
    int shade_cm;  // with the C/M flag
  };
  const Case cases[] = {
      {0, 1, S, 0, 0},  {1, 2, C, 2, 2},   {2, 4, M, 1, 1},  {3, 5, A, 1, 1},
      {4, 6, B, 2, 2},  {5, 7, K, 2, 2},   {6, 8, L, 1, 1},  {7, 9, F, 0, 0},
      {8, 3, -1, 0, 0}, {9, 10, -1, 0, 0}, {10, 1, C, 0, 0}, {11, 2, C, 2, 2},
      {12, 0, -1, 0, 0}, {13, 14, -1, 0, 0}, {14, 5, C, 1, 2},  // class 5 under C
  };
  for (int cm = 0; cm <= 1; ++cm) {
    EquipCell cell = blank_cell();
    for (const Case& k : cases) cell.classes[16 * kHeroCellWidth + k.col] = static_cast<uint8_t>(k.cls);
    paint(&cell);
    ShieldRecord shield = test_shield();
    shield.cm_flag = static_cast<uint8_t>(cm);
    equip_apply_class_grid(&art->data, &shield, 2, 0, &cell);
    for (const Case& k : cases) {
      const int16_t want = k.letter < 0 ? (k.cls == 0 ? kEquipTransparent : ref(k.cls))
                                        : shade_colour(k.letter, cm ? k.shade_cm : k.shade);
      EXPECT_EQ(cell.colours[16 * kHeroCellWidth + k.col], want) << "column " << k.col << " C/M " << cm;
    }
  }
  std::memset(art->grid[2][16 - 13], '.', 8);
}

TEST(EquipShield, DefaultLetterPerRowOnRows13To23Only) {
  static TestArt* art = make_art();
  EquipCell cell = blank_cell();
  for (int r = 12; r <= 24; ++r) put(&cell, r, 15, "1");
  paint(&cell);
  const ShieldRecord shield = test_shield();
  equip_apply_class_grid(&art->data, &shield, 2, 0, &cell);
  const int expected[] = {S, S, C, C, C, B, K, K, F, F, F};  // rows 13..23
  for (int r = 13; r <= 23; ++r) EXPECT_EQ(cell.colours[r * kHeroCellWidth + 15], shade_colour(expected[r - 13], 0)) << r;
  EXPECT_EQ(cell.colours[12 * kHeroCellWidth + 15], ref(1));
  EXPECT_EQ(cell.colours[24 * kHeroCellWidth + 15], ref(1));
}

TEST(EquipShield, LetterMaskDithersByRowPlusColumn) {
  static TestArt* art = make_art();
  EquipCell cell = blank_cell();
  put(&cell, 16, 0, "2222");
  put(&cell, 17, 0, "4444");
  put(&cell, 18, 0, "2211");  // letter B: not in the mask
  paint(&cell);
  ShieldRecord shield = test_shield();
  shield.letter_mask = 1u << C;
  equip_apply_class_grid(&art->data, &shield, 2, 0, &cell);
  const std::map<int16_t, char> legend = {{shade_colour(C, 1), '1'}, {shade_colour(C, 2), '2'},
                                          {shade_colour(B, 2), 'b'}, {shade_colour(B, 0), 'B'}};
  EXPECT_EQ(picture(cell, 16, 18, 0, 3, legend), (std::vector<std::string>{"1212", "2121", "bbBB"}));
}

TEST(EquipShield, MExtrasOnTheFirstMOfRows15To17) {
  static TestArt* art = make_art();
  for (auto& kind : art->grid) {
    std::memcpy(kind[15 - 13], "......M.........", 16);
    std::memcpy(kind[16 - 13], "..M.............", 16);
    std::memcpy(kind[17 - 13], "..M..M..........", 16);
  }
  struct Case {
    int kind;
    int cm;
    int16_t at16;  // colour of row 16, column 2
    int16_t at17;  // colour of row 17, column 2
  };
  const Case cases[] = {
      {0, 0, 0x0C1, 0x0C2},
      {0, 1, 0x0C1, shade_colour(M, 1)},  // C/M: no second extra
      {2, 0, 0x0C1, 0x0C2},
      {1, 0, shade_colour(M, 0), shade_colour(M, 1)},  // kind 1: no extras
  };
  for (const Case& k : cases) {
    EquipCell cell = blank_cell();
    put(&cell, 15, 6, "3");  // an M over a class the shield leaves
    put(&cell, 16, 2, "1");
    put(&cell, 17, 2, "4..1");
    paint(&cell);
    ShieldRecord shield = test_shield();
    shield.m_flag = 1;
    shield.cm_flag = static_cast<uint8_t>(k.cm);
    equip_apply_class_grid(&art->data, &shield, k.kind, 0, &cell);
    EXPECT_EQ(cell.colours[16 * kHeroCellWidth + 2], k.at16) << k.kind << " " << k.cm;
    EXPECT_EQ(cell.colours[17 * kHeroCellWidth + 2], k.at17) << k.kind << " " << k.cm;
    EXPECT_EQ(cell.colours[17 * kHeroCellWidth + 5], shade_colour(M, 0));
    EXPECT_EQ(cell.colours[15 * kHeroCellWidth + 6], ref(3));
  }
  for (auto& kind : art->grid) {
    for (int r = 15; r <= 17; ++r) std::memset(kind[r - 13], '.', kHeroCellWidth);
  }
}

// The shield's top: S pixels on rows 13 and 14, columns 5..10, with
// outline beside them.
EquipCell shield_top_cell() {
  EquipCell cell = blank_cell();
  put(&cell, 13, 4, "e111111e");
  put(&cell, 14, 4, "e111111e");
  return cell;
}

TEST(EquipShield, WideningAndSideLinesForKinds0And1) {
  static TestArt* art = make_art();
  const std::map<int16_t, char> legend = {{shade_colour(S, 0), 'S'}, {shade_colour(S, 1), 'W'}, {0x1FF, 'L'}};
  const std::vector<std::string> drawn = {
      "..e......e..",  // 9: the lines' caps
      ".eLe....eLe.",  //
      ".eLe....eLe.",  //
      ".eLe....eLe.",  // 12: lines of 3 from row 12 up
      ".eWSSSSSSWe.",  // 13: widened
      ".eWSSSSSSWe.",  // 14
  };
  const std::vector<std::string> plain = {
      "............", "............", "............", "............", "..eSSSSSSe..", "..eSSSSSSe..",
  };
  for (int kind = 0; kind <= 2; ++kind) {
    EquipCell cell = shield_top_cell();
    paint(&cell);
    ShieldRecord shield = test_shield();
    shield.widening_flag = 1;
    shield.line_length = 3;
    equip_apply_class_grid(&art->data, &shield, kind, 0, &cell);
    EXPECT_EQ(picture(cell, 9, 14, 2, 13, legend), kind < 2 ? drawn : plain) << "kind " << kind;
  }
}

TEST(EquipShield, NoWideningOrLinesNearTheBlade) {
  static TestArt* art = make_art();
  const std::map<int16_t, char> legend = {
      {shade_colour(S, 0), 'S'}, {shade_colour(S, 1), 'W'}, {0x1FF, 'L'}, {ref(11), 'b'}};
  ShieldRecord shield = test_shield();
  shield.widening_flag = 1;
  shield.line_length = 3;
  // A blade pixel beside the right line's column on row 10: no lines, the
  // widening stays.
  EquipCell far = shield_top_cell();
  put(&far, 10, 12, "b");
  paint(&far);
  equip_apply_class_grid(&art->data, &shield, 0, 0, &far);
  EXPECT_EQ(picture(far, 9, 14, 2, 13, legend),
            (std::vector<std::string>{"............", "..........b.", "............", "............",
                                      ".eWSSSSSSWe.", ".eWSSSSSSWe."}));
  // One in the 3 x 3 block of row 13's right widening pixel blocks that
  // pixel (and the lines); row 14's is farther and widens.
  EquipCell near = shield_top_cell();
  put(&near, 12, 12, "b");
  paint(&near);
  equip_apply_class_grid(&art->data, &shield, 0, 0, &near);
  EXPECT_EQ(picture(near, 12, 14, 2, 13, legend),
            (std::vector<std::string>{"..........b.", ".eWSSSSSSe..", ".eWSSSSSSWe."}));
}

HeroFrameRecord* blank_frame() {
  static HeroFrameRecord frame;
  std::memset(&frame, 0, sizeof frame);
  return &frame;
}

TEST(EquipMasks, ArmourMasksWithinTheKindsColumnsAndAlternateClassesForKind0) {
  static TestArt* art = make_art();
  HeroFrameRecord* frame = blank_frame();
  for (int r = 10; r <= 12; ++r) frame->armour_rows[r] = 0x0FF0;  // columns 4..11
  std::memset(frame->alternate_classes, 7, sizeof frame->alternate_classes);
  EquipCell base = blank_cell();
  put(&base, 9, 2, "1");         // body outside the masks: not the anchor
  put(&base, 10, 4, "e1111111");  // outline is no body class
  put(&base, 11, 4, "3");
  put(&base, 12, 3, "11");
  struct Case {
    int kind;
    bool armour;
    uint16_t armour_row;  // rows 10..12
    int anchor_row, anchor_col;
    bool alternate;
  };
  const Case cases[] = {
      {0, true, 0x03F0, 10, 4, true},    // columns 2..9
      {1, true, 0x0FC0, -1, -1, false},  // columns 6..11
      {0, false, 0, -1, -1, false},
      {3, true, 0, -1, -1, false},  // a kind past the table has no columns
  };
  for (const Case& k : cases) {
    frame->shield_kind = static_cast<uint8_t>(k.kind);
    EquipCell cell = base;
    equip_mask_cell(&art->data, frame, k.armour, &cell);
    for (int r = 0; r < kHeroCellHeight; ++r) {
      EXPECT_EQ(cell.frame_masks[r], frame->armour_rows[r]);
      EXPECT_EQ(cell.armour_masks[r], r >= 10 && r <= 12 ? k.armour_row : 0) << k.kind << " row " << r;
    }
    EXPECT_EQ(cell.anchor_row, k.anchor_row) << k.kind;
    EXPECT_EQ(cell.anchor_col, k.anchor_col) << k.kind;
    for (int p = 0; p < kHeroCellPixels; ++p) {
      const bool under = (cell.armour_masks[p / kHeroCellWidth] >> (p % kHeroCellWidth)) & 1;
      EXPECT_EQ(cell.classes[p], k.alternate && under ? 7 : base.classes[p]) << k.kind << " pixel " << p;
    }
  }
}

TEST(EquipArmour, PatternAtTheAnchorLessTwoClippedToTheCell) {
  static TestArt* art = make_art();
  ArmourRecord armour{};
  for (auto& row : armour.pattern) {
    for (int16_t& e : row) e = -1;
  }
  for (int c = 0; c < 8; ++c) armour.pattern[0][c] = 0x1FF;   // row above the cell
  for (int r = 0; r < 12; ++r) armour.pattern[r][0] = 0x1FF;  // column left of it
  armour.pattern[1][1] = -2;
  for (int c = 2; c < 8; ++c) armour.pattern[1][c] = 0x0AA;
  for (int r = 2; r < 12; ++r) armour.pattern[r][1] = 0x0AA;
  EquipCell cell = blank_cell();
  put(&cell, 5, 5, "1");  // under a skipped entry
  paint(&cell);
  cell.anchor_row = 1;
  cell.anchor_col = 1;
  equip_draw_armour_pattern(&art->data, &armour, &cell);
  const std::vector<std::string> expected = {
      "ePPPPPP.", "P.......", "P.......", "P.......", "P.......", "P....1..",
      "P.......", "P.......", "P.......", "P.......", "P.......", "........",
  };
  EXPECT_EQ(picture(cell, 0, 11, 0, 7, {{0x0AA, 'P'}}), expected);

  // At the far corner only the pattern's top-left 4 x 4 fits.
  EquipCell corner = blank_cell();
  corner.anchor_row = 30;
  corner.anchor_col = 14;
  for (auto& row : armour.pattern) {
    for (int c = 0; c < 8; ++c) row[c] = static_cast<int16_t>(0x100 + c);
  }
  equip_draw_armour_pattern(&art->data, &armour, &corner);
  EXPECT_EQ(picture(corner, 27, 31, 11, 15, {{0x100, 'a'}, {0x101, 'b'}, {0x102, 'c'}, {0x103, 'd'}}),
            (std::vector<std::string>{".....", ".abcd", ".abcd", ".abcd", ".abcd"}));
}

// A masked body of class 1 on rows 4..13, columns 5..6, outlined left and
// right, for kind 1.
EquipCell armour_body_cell() {
  EquipCell cell = blank_cell();
  for (int r = 4; r <= 13; ++r) {
    put(&cell, r, 4, "e11e");
    cell.frame_masks[r] = 0x00F0;
    cell.armour_masks[r] = 0x00F0;
  }
  put(&cell, 9, 5, "2");  // not a body class: its palette colour
  put(&cell, 8, 8, "3");  // body outside the masks: untouched
  return cell;
}

ArmourRecord body_armour(int top, int bottom) {
  ArmourRecord armour{};
  armour.class_colours[0] = 0x0AA;  // class 1
  armour.class_colours[6] = 0x0BB;  // class 3
  armour.top_cut = static_cast<uint8_t>(top);
  armour.bottom_cut = static_cast<uint8_t>(bottom);
  return armour;
}

TEST(EquipArmour, RecolourCutsAndClosesTheOutline) {
  static TestArt* art = make_art();
  EquipCell cell = armour_body_cell();
  paint(&cell);
  const ArmourRecord armour = body_armour(2, 1);  // 10 rows: (20 + 4) / 8 = 3 and (10 + 4) / 8 = 1
  equip_dress_armour(&art->data, &armour, 1, &cell);
  const std::vector<std::string> expected = {
      "......",  // 3
      "......",  // 4: cut, and its outline with nothing left to outline
      "......",  //
      ".eeee.",  // 6: cut; the outline closes over it
      ".ePPe.",  //
      ".ePPe3",  //
      ".e2Pe.",  //
      ".ePPe.",  //
      ".ePPe.",  //
      ".ePPe.",  // 12
      ".eeee.",  // 13: cut
      "......",  // 14
  };
  EXPECT_EQ(picture(cell, 3, 14, 3, 8, {{0x0AA, 'P'}}), expected);
}

TEST(EquipArmour, CutRowsAreEighthsOfTheBodyRows) {
  static TestArt* art = make_art();
  struct Case {
    int top, bottom;
    int dropped_top, dropped_bottom;  // of the 10 body rows
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {3, 0, 4, 0}, {0, 2, 0, 3}, {4, 4, 5, 5}};
  for (const Case& k : cases) {
    EquipCell cell = armour_body_cell();
    paint(&cell);
    const ArmourRecord armour = body_armour(k.top, k.bottom);
    equip_recolour_cell(&art->data, &armour, &cell);
    for (int r = 4; r <= 13; ++r) {
      const bool dropped = r - 4 < k.dropped_top || 13 - r < k.dropped_bottom;
      EXPECT_EQ(cell.colours[r * kHeroCellWidth + 6] != 0x0AA, dropped) << k.top << "/" << k.bottom << " row " << r;
    }
  }
}

TEST(EquipArmour, WithoutArmourTheMaskedPixelsTakeTheirClassColours) {
  static TestArt* art = make_art();
  EquipCell cell = armour_body_cell();
  put(&cell, 7, 4, "0");
  for (int16_t& c : cell.colours) c = 0x1FF;
  equip_dress_armour(&art->data, nullptr, 0, &cell);
  EXPECT_EQ(picture(cell, 6, 9, 3, 8, {{0x1FF, 'X'}}),
            (std::vector<std::string>{"Xe11eX", "X.11eX", "Xe11eX", "Xe21eX"}));
}

TEST(EquipArmour, Kind0WithArmourUnderTheMasksDrawsThePattern) {
  static TestArt* art = make_art();
  ArmourRecord armour = body_armour(8, 0);
  for (auto& row : armour.pattern) {
    for (int16_t& e : row) e = -1;
  }
  armour.pattern[2][2] = 0x0CC;
  EquipCell cell = armour_body_cell();
  paint(&cell);
  cell.anchor_row = 4;
  cell.anchor_col = 5;
  equip_dress_armour(&art->data, &armour, 0, &cell);
  EXPECT_EQ(cell.colours[4 * kHeroCellWidth + 5], 0x0CC);
  EXPECT_EQ(cell.colours[5 * kHeroCellWidth + 5], ref(1));  // no recolour, no cut
}

TEST(EquipPalette14, ClearMasksRebuildRowsAndRaiseGreen) {
  static TestArt* art = make_art();
  HeroFrameRecord* frame = blank_frame();
  frame->variant_marker = 2;
  art->art.palettes[0][12] = art->art.palettes[0][4];  // entries 4 and 12 alike: 12 decides
  EquipCell cell = blank_cell();
  auto at = [&](int r, int c) -> int16_t& { return cell.colours[r * kHeroCellWidth + c]; };
  // The clear masks take outline colours only.
  frame->clear_rows[2] = 0x0028;  // columns 3 and 5
  at(2, 3) = kOutline;
  at(2, 4) = kOutline;
  at(2, 5) = 0x123;
  // Sources of the rebuilt rows.
  at(22, 0) = 0x053;  // blue largest: g1 r2 b3
  at(22, 1) = 0x024;  // blue and red largest: the blue rule
  at(19, 0) = 0x171;  // red largest, green 5
  at(19, 1) = 0x132;  // red largest, green 4
  at(17, 0) = 0x191;  // green largest
  at(17, 1) = 0x1C0;  // green largest at 7
  at(11, 0) = kOutline;
  frame->classes[11 * kHeroCellWidth + 1] = 4;
  at(11, 1) = ref(4);
  frame->classes[9 * kHeroCellWidth + 0] = 3;
  at(9, 0) = ref(3);
  at(9, 1) = ref(3);  // class 0 there: not its class colour
  frame->blade_rows[6] = 1u << 0;
  frame->classes[6 * kHeroCellWidth + 0] = 2;
  at(6, 0) = ref(11);
  frame->classes[6 * kHeroCellWidth + 1] = 2;
  frame->alternate_classes[6 * kHeroCellWidth + 1] = 5;
  at(6, 1) = ref(5);
  at(24, 5) = 0x1FF;  // rebuilt from a transparent source
  at(31, 0) = 0x1FF;
  // Rows 0..23: one green level up, reference colours to the second palette.
  at(0, 0) = 0x1C7;
  at(0, 1) = 0x000;
  frame->classes[2] = 1;
  at(0, 2) = ref(1);

  equip_clear_masked_pixels(&art->data, frame, cell.colours);
  art->art.palettes[0][12] = static_cast<uint16_t>(ref(12));

  struct Want {
    int r, c;
    int16_t colour;
  };
  const Want wants[] = {
      {2, 3, kEquipTransparent},
      {2, 4, ref14(14)},  // outside the mask: the outline's second-table entry
      {2, 5, 0x163},
      {24, 0, 0x11D}, {24, 1, 0x0EE},  // g+3 r+1 b+2
      {25, 0, 0x1BC}, {25, 1, 0x17A},  // g+1 r+2, b+3 only with green 5 or more
      {26, 0, 0x1E2}, {26, 1, 0x1D1},  // g+2 r+2 b+1, each at most 7
      {27, 0, kEquipTransparent},
      {28, 0, ref14(15)},  // the outline: first table at 14
      {28, 1, ref14(13)},  // the highest of entries 4 and 12
      {29, 0, ref14(4)},   // class 3's colour
      {29, 1, 0x10D},      // lightened
      {30, 0, ref14(12)},  // the blade mask's class 11
      {30, 1, ref14(6)},   // the alternate map's class 5 of a variant-2 frame
      {24, 5, kEquipTransparent},
      {31, 0, kEquipTransparent},
      {0, 0, 0x1C7}, {0, 1, 0x040},
      {0, 2, ref14(1)},
      {22, 0, 0x093}, {11, 0, ref14(14)}, {9, 1, 0x083},
  };
  for (const Want& w : wants) EXPECT_EQ(at(w.r, w.c), w.colour) << "row " << w.r << " column " << w.c;
}

TEST(EquipComposeCell, WeaponArmourAndShieldTogether) {
  static TestArt* art = make_art();
  static WeaponRecord weapons[kEquipItemRecords];
  static ArmourRecord armours[kEquipItemRecords];
  static ShieldRecord shields[kEquipItemRecords];
  static ShieldRecord no_shield;
  weapons[0] = test_weapon(3);
  weapons[0].tip_length_flag = 1;
  weapons[0].tip_swap_flag = 1;
  armours[0] = body_armour(0, 0);
  shields[0] = test_shield();
  shields[0].widening_flag = 1;
  shields[0].line_length = 3;
  art->data.weapons = weapons;
  art->data.armours = armours;
  art->data.shields = shields;
  art->data.no_shield = &no_shield;

  // Shield kind 1 (armour columns 6..11): a blade on column 2, a body under
  // the armour on rows 1..8 and the shield's top on rows 13 and 14.
  HeroFrameRecord* frame = blank_frame();
  frame->shield_kind = 1;
  EquipCell layout = blank_cell();
  for (int r = 10; r <= 29; ++r) put(&layout, r, 1, "ebe");
  put(&layout, 9, 2, "e");
  put(&layout, 29, 4, "3");
  put(&layout, 30, 3, "3");
  for (int r = 1; r <= 8; ++r) {
    put(&layout, r, 8, "e11e");
    frame->armour_rows[r] = 0x0F00;
  }
  put(&layout, 13, 7, "e111111e");
  put(&layout, 14, 7, "e111111e");
  std::memcpy(frame->classes, layout.classes, sizeof frame->classes);

  const HeroEquipment equipment = {0, 0, 0, 1};
  EquipCell cell = blank_cell();
  equip_compose_cell(&art->data, frame, 1, &equipment, 0, cell.colours);
  std::map<int16_t, char> legend = kBladeLegend;
  legend[shade_colour(S, 0)] = 'S';
  legend[shade_colour(S, 1)] = 'W';
  legend[0x1FF] = 'L';
  legend[0x0AA] = 'P';
  const std::vector<std::string> expected = {
      "................",  // 0
      "........ePPe....",  // the armour's class colours
      "........ePPe....",  //
      "........ePPe....",  //
      "........ePPe....",  //
      "........ePPe....",  //
      "........ePPe....",  //
      "........ePPe....",  //
      "........ePPe....",  // 8
      ".......e......e.",  // the side lines' caps
      "......eLe....eLe",  //
      "......eLe....eLe",  //
      "......eLe....eLe",  // 12
      "......eWSSSSSSWe",  // the shield's top, widened
      "......eWSSSSSSWe",  //
      "................",  // 15
      "................",  //
      "................",  //
      "................",  //
      "................",  //
      "................",  // 20: the blade's removed part
      "................",  //
      ".eTe............",  // its outline below row 22 and the tip
      ".eTe............",  //
      "erCce...........",  // 24: the top, sides swapped
      "ecCre...........",  //
      "ebBqe...........",  //
      "ebBqe...........",  //
      "eaApe...........",  //
      "eaAeG...........",  // the base and the guard
      "..T3............",  //
      "..T.............",  // 31
  };
  EXPECT_EQ(picture(cell, 0, 31, 0, 15, legend), expected);

  // The whole cell pinned, so that a change to any step shows.
  uint32_t hash = 2166136261u;
  for (const int16_t word : cell.colours) hash = (hash ^ static_cast<uint16_t>(word)) * 16777619u;
  EXPECT_EQ(hash, 205867242u);
}

}  // namespace
