/*
 * Finds what each glyph becomes on a terminal that cannot show Unicode, and decides from a locale
 * codeset or a setting value whether that fallback applies. StandInFor works in a fixed order:
 * ASCII passes through, then box lines go through an arm mask to an alternate-set letter, then the
 * symbol table is searched, then a few Latin-1 signs get alternate-set pairs, and finally the
 * Latin-1 strings give an ASCII look-alike or '?'. Both lookup tables are searched with
 * std::lower_bound, so each must stay sorted by code point.
 */
#include "rt/term/glyphs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tavix::rt::term {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative
    // values, which is undefined; only ASCII letters change.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The arms of a box-drawing glyph; single and double strokes alike.
enum Arm : unsigned { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

struct BoxGlyph {
  char32_t glyph;
  unsigned arms;
};

// Every line and corner of the PC code pages, in code point order.
// clang-format off
constexpr BoxGlyph kBoxGlyphs[] = {
    {U'─', kLeft | kRight},         {U'│', kUp | kDown},
    {U'┌', kDown | kRight},         {U'┐', kDown | kLeft},
    {U'└', kUp | kRight},           {U'┘', kUp | kLeft},
    {U'├', kUp | kDown | kRight},   {U'┤', kUp | kDown | kLeft},
    {U'┬', kLeft | kRight | kDown}, {U'┴', kLeft | kRight | kUp},
    {U'┼', kUp | kDown | kLeft | kRight},
    {U'═', kLeft | kRight},         {U'║', kUp | kDown},
    {U'╒', kDown | kRight},         {U'╓', kDown | kRight},         {U'╔', kDown | kRight},
    {U'╕', kDown | kLeft},          {U'╖', kDown | kLeft},          {U'╗', kDown | kLeft},
    {U'╘', kUp | kRight},           {U'╙', kUp | kRight},           {U'╚', kUp | kRight},
    {U'╛', kUp | kLeft},            {U'╜', kUp | kLeft},            {U'╝', kUp | kLeft},
    {U'╞', kUp | kDown | kRight},   {U'╟', kUp | kDown | kRight},   {U'╠', kUp | kDown | kRight},
    {U'╡', kUp | kDown | kLeft},    {U'╢', kUp | kDown | kLeft},    {U'╣', kUp | kDown | kLeft},
    {U'╤', kLeft | kRight | kDown}, {U'╥', kLeft | kRight | kDown}, {U'╦', kLeft | kRight | kDown},
    {U'╧', kLeft | kRight | kUp},   {U'╨', kLeft | kRight | kUp},   {U'╩', kLeft | kRight | kUp},
    {U'╪', kUp | kDown | kLeft | kRight},
    {U'╫', kUp | kDown | kLeft | kRight},
    {U'╬', kUp | kDown | kLeft | kRight},
};
// clang-format on

char AcsOfArms(unsigned arms) {
  // Turns an arm mask into the terminfo acsc letter. For example, ╔ is kDown | kRight (2 + 8 =
  // 10), which gives 'l'. Every four-arm mask, and any mask not listed, becomes 'n', the crossing.
  switch (arms) {
    case kLeft | kRight:
      return 'q';
    case kUp | kDown:
      return 'x';
    case kDown | kRight:
      return 'l';
    case kDown | kLeft:
      return 'k';
    case kUp | kRight:
      return 'm';
    case kUp | kLeft:
      return 'j';
    case kUp | kDown | kRight:
      return 't';
    case kUp | kDown | kLeft:
      return 'u';
    case kLeft | kRight | kDown:
      return 'w';
    case kLeft | kRight | kUp:
      return 'v';
    default:
      return 'n';
  }
}

struct SymbolGlyph {
  char32_t glyph;
  StandIn stand_in;
};

// Shades, blocks, arrows and the symbols of the code pages' upper and control halves that are
// not letters of Latin-1 (those come from kLatin1 below).
// clang-format off
constexpr SymbolGlyph kSymbols[] = {
    {U'ƒ', {0, 'f'}},   {U'Γ', {0, 'G'}},   {U'Θ', {0, 'O'}},   {U'Σ', {0, 'S'}},
    {U'Φ', {0, 'F'}},   {U'Ω', {0, 'O'}},   {U'α', {0, 'a'}},   {U'δ', {0, 'd'}},
    {U'ε', {0, 'e'}},   {U'π', {'{', '*'}}, {U'σ', {0, 's'}},   {U'τ', {0, 't'}},
    {U'φ', {0, 'f'}},   {U'•', {'~', 'o'}}, {U'‼', {0, '!'}},   {U'ⁿ', {0, 'n'}},
    {U'₧', {0, 'P'}},   {U'←', {',', '<'}}, {U'↑', {'-', '^'}}, {U'→', {'+', '>'}},
    {U'↓', {'.', 'v'}}, {U'↔', {0, '-'}},   {U'↕', {0, '|'}},   {U'↨', {0, '|'}},
    {U'∙', {'~', 'o'}}, {U'√', {0, 'v'}},   {U'∞', {0, '8'}},   {U'∟', {0, 'L'}},
    {U'∩', {0, 'n'}},   {U'≈', {0, '~'}},   {U'≠', {'|', '!'}}, {U'≡', {0, '='}},
    {U'≤', {'y', '<'}}, {U'≥', {'z', '>'}}, {U'⌂', {0, '^'}},   {U'⌐', {0, '-'}},
    {U'⌠', {0, '('}},   {U'⌡', {0, ')'}},   {U'▀', {'0', '#'}}, {U'▄', {'0', '#'}},
    {U'█', {'0', '#'}}, {U'▌', {'0', '#'}}, {U'▐', {'0', '#'}}, {U'░', {'a', ':'}},
    {U'▒', {'a', ':'}}, {U'▓', {'a', ':'}}, {U'■', {'0', '#'}}, {U'▬', {0, '-'}},
    {U'▲', {'-', '^'}}, {U'►', {'+', '>'}}, {U'▼', {'.', 'v'}}, {U'◄', {',', '<'}},
    {U'○', {0, 'o'}},   {U'◘', {0, '#'}},   {U'◙', {0, 'o'}},   {U'☺', {0, 'o'}},
    {U'☻', {0, 'o'}},   {U'☼', {0, '*'}},   {U'♀', {0, '*'}},   {U'♂', {0, '*'}},
    {U'♠', {0, '*'}},   {U'♣', {0, '*'}},   {U'♥', {0, '*'}},   {U'♦', {'`', '+'}},
    {U'♪', {0, 'd'}},   {U'♫', {0, 'd'}},
};
// clang-format on

// U+00A0 to U+00FF: signs, then the letters without their accents.
constexpr std::string_view kLatin1Signs = " !cL$Y|S\"ca<--r-'#23'uP.,1o>423?";
// Indexed by glyph - 0xC0 over 64 characters for U+00C0 to U+00FF. For example, é (U+00E9) is
// index 41, which gives 'e'.
constexpr std::string_view kLatin1Letters =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";

}  // namespace

// Matching ignores case but accepts only "utf-8" or "utf8"; any other codeset, including an empty
// one, gives kAscii.
GlyphOutput GlyphOutputForCodeset(std::string_view codeset) {
  const std::string c = Lower(codeset);
  return c == "utf-8" || c == "utf8" ? GlyphOutput::kUnicode : GlyphOutput::kAscii;
}

// Matching ignores case; "auto", an empty value and every other string give nullopt.
std::optional<GlyphOutput> GlyphSetting(std::string_view value) {
  const std::string v = Lower(value);
  if (v == "unicode") {
    return GlyphOutput::kUnicode;
  }
  if (v == "ascii") {
    return GlyphOutput::kAscii;
  }
  return std::nullopt;
}

StandIn StandInFor(char32_t glyph) {
  // ASCII stands for itself and never needs the alternate set.
  if (glyph < 0x80) {
    return {0, static_cast<char>(glyph)};
  }
  // lower_bound returns the first entry not below the glyph, so the equality test on the next line
  // is what confirms a hit.
  const auto* box = std::lower_bound(std::begin(kBoxGlyphs), std::end(kBoxGlyphs), glyph,
                                     [](const BoxGlyph& g, char32_t cp) { return g.glyph < cp; });
  if (box != std::end(kBoxGlyphs) && box->glyph == glyph) {
    const char acs = AcsOfArms(box->arms);
    // The plain fallback for the ACS letter: 'q' gives '-', 'x' gives '|', and every corner, tee
    // and cross gives '+'. For example, ┌ becomes {'l', '+'}.
    return {acs, acs == 'q' ? '-' : acs == 'x' ? '|' : '+'};
  }
  const auto* symbol =
      std::lower_bound(std::begin(kSymbols), std::end(kSymbols), glyph,
                       [](const SymbolGlyph& g, char32_t cp) { return g.glyph < cp; });
  if (symbol != std::end(kSymbols) && symbol->glyph == glyph) {
    return symbol->stand_in;
  }
  // These four signs have alternate-set equivalents, so they are handled before the Latin-1
  // strings, which supply ASCII only.
  switch (glyph) {
    case U'£':
      return {'}', 'L'};
    case U'°':
      return {'f', '\''};
    case U'±':
      return {'g', '#'};
    case U'·':
      return {'~', 'o'};
    default:
      break;
  }
  // U+00A0 to U+00BF index kLatin1Signs by glyph - 0xA0.
  if (glyph >= 0xA0 && glyph < 0xC0) {
    return {0, kLatin1Signs[glyph - 0xA0]};
  }
  if (glyph >= 0xC0 && glyph <= 0xFF) {
    return {0, kLatin1Letters[glyph - 0xC0]};
  }
  return {};
}

}  // namespace tavix::rt::term
