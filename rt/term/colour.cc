/*
 * Keeps the terminal's colour settings in one process-wide ColorState: a spec with an attribute
 * byte per colour index, the selected index and a colour flag. A colour string is split at commas
 * and each entry is parsed into a byte: bits 0-2 foreground, bit 3 intense, bits 4-6 background,
 * bit 7 blink. SETCOLOR replaces the spec from a string and resets the selection, COLORSELECT
 * chooses an index, and ColorAttribute and CurrentAttribute read bytes back. ColorEntryText turns
 * bytes back into letters. MonoStyleOf maps a byte to a monochrome style by comparing foreground
 * and background brightness.
 */
#include "rt/term/colour.h"

#include <utility>

namespace tavix::rt::term {

namespace {

struct ColorState {
  ColorSpec spec = DefaultColorSpec();
  int selected = 0;
  bool is_color = true;
};

// A function-local static, made on first use and shared by every function below.
ColorState& state() {
  static ColorState s;
  return s;
}

// Splits a colour string at its commas; "" gives no entries.
std::vector<std::string_view> Entries(std::string_view colour) {
  std::vector<std::string_view> out;
  if (colour.empty()) {
    return out;
  }
  size_t start = 0;
  while (true) {
    size_t comma = colour.find(',', start);
    // "a,,b" gives three entries with an empty middle one, and a trailing comma gives a final
    // empty entry.
    out.push_back(colour.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) {
      return out;
    }
    start = comma + 1;
  }
}

// 0 gives "N" and 7 gives "W"; other values list B, G, R for bits 0, 1, 2, so 6 gives "GR".
void Letters(int v, std::string& out) {
  if (v == 0) {
    out += 'N';
  } else if (v == 7) {
    out += 'W';
  } else {
    if (v & 1) {
      out += 'B';
    }
    if (v & 2) {
      out += 'G';
    }
    if (v & 4) {
      out += 'R';
    }
  }
}

}  // namespace

std::optional<uint8_t> ParseColorEntry(std::string_view entry) {
  int fg = 0, bg = 0;
  bool background = false, recognised = false, intense = false, blink = false;
  for (size_t i = 0; i < entry.size(); ++i) {
    char c = entry[i];
    // A '/' switches later colours to the background, so "R/B" sets fg 4 and bg 1.
    int& side = background ? bg : fg;
    if (c >= '0' && c <= '9') {
      int n = 0;
      while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9') {
        // Digits are read as one number kept below 16; its low three bits give the colour and 8 or
        // more sets intense on the foreground or blink on the background, so "14" gives fg 6 with
        // intense.
        n = (n * 10 + (entry[i] - '0')) % 16;
        ++i;
      }
      // Undoes the extra step so that the for loop's ++i lands on the first character after the
      // digits.
      --i;
      side = n & 7;
      (background ? blink : intense) |= n >= 8;
      recognised = true;
      continue;
    }
    switch (c) {
      case 'b':
      case 'B':
        side |= 1;
        break;
      case 'g':
      case 'G':
        side |= 2;
        break;
      case 'r':
      case 'R':
        side |= 4;
        break;
      case 'w':
      case 'W':
        side = 7;
        break;
      case 'n':
      case 'N':
        side = 0;
        break;
      case 'u':
      case 'U':
        // 'U' sets the foreground to 1 whichever side is current.
        fg = 1;
        break;
      case 'i':
      case 'I':
        // 'I' gives black on white and switches later letters to the background.
        fg = 0;
        bg = 7;
        background = true;
        break;
      case 'x':
      case 'X':
        fg = 0;
        bg = 0;
        break;
      case '+':
        intense = true;
        break;
      case '*':
        blink = true;
        break;
      case '/':
        background = true;
        continue;
      // Unknown characters and '/' alone leave recognised unset, so " " or "/" parses to nullopt.
      default:
        continue;
    }
    recognised = true;
  }
  if (!recognised) {
    return std::nullopt;
  }
  // E.g. "W+/B" gives 0x07 | 0x08 | 0x10 = 0x1F.
  return static_cast<uint8_t>(fg | (intense ? 0x08 : 0) | (bg << 4) | (blink ? 0x80 : 0));
}

// Five entries: W/N, N/W, two N/N and N/W.
ColorSpec DefaultColorSpec() { return {0x07, 0x70, 0x00, 0x00, 0x70}; }

ColorSpec ApplyColorString(ColorSpec spec, std::string_view colour) {
  // An empty string resets to the default instead of leaving the spec as it was.
  if (colour.empty()) {
    return DefaultColorSpec();
  }
  std::vector<std::string_view> entries = Entries(colour);
  bool gave_enhanced = false, gave_unselected = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::optional<uint8_t> attr = ParseColorEntry(entries[i]);
    // An unparsable or empty entry leaves that index unchanged, so ",N/W" changes only index 1.
    if (!attr) {
      continue;
    }
    if (spec.size() <= i) {
      // Indices past the spec's end are added, with any gap filled with 0x00.
      spec.resize(i + 1, 0x00);
    }
    spec[i] = *attr;
    gave_enhanced |= i == colour::kEnhanced;
    gave_unselected |= i == colour::kUnselected;
  }
  // When the enhanced entry is given but the unselected one is not, the unselected entry copies
  // it.
  if (gave_enhanced && !gave_unselected) {
    if (spec.size() <= colour::kUnselected) {
      spec.resize(colour::kUnselected + 1, 0x00);
    }
    spec[colour::kUnselected] = spec[colour::kEnhanced];
  }
  return spec;
}

// Writes an attribute in letter form: 0x1F gives "W+/B".
std::string ColorEntryText(uint8_t attr) {
  std::string out;
  Letters(attr & 7, out);
  if (attr & 0x08) {
    out += '+';
  }
  out += '/';
  Letters((attr >> 4) & 7, out);
  if (attr & 0x80) {
    out += '*';
  }
  return out;
}

std::string ColorSpecText(const ColorSpec& spec) {
  std::string out;
  for (size_t i = 0; i < spec.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    out += ColorEntryText(spec[i]);
  }
  return out;
}

std::string SETCOLOR() { return ColorSpecText(state().spec); }

std::string SETCOLOR(std::string_view colour) {
  ColorState& s = state();
  std::string previous = ColorSpecText(s.spec);
  s.spec = ApplyColorString(std::move(s.spec), colour);
  // Every SETCOLOR call returns the selection to index 0.
  s.selected = 0;
  return previous;
}

int COLORSELECT(int index) {
  ColorState& s = state();
  int previous = s.selected;
  // An out-of-range index is ignored, but the previous selection is still returned.
  if (index >= 0 && static_cast<size_t>(index) < s.spec.size()) {
    s.selected = index;
  }
  return previous;
}

std::string HB_COLORINDEX(std::string_view colour, int index) {
  std::vector<std::string_view> entries = Entries(colour);
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) {
    return "";
  }
  std::string_view e = entries[static_cast<size_t>(index)];
  // The entry is trimmed of spaces, and an entry that is all spaces, like an out-of-range index,
  // gives "".
  size_t first = e.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return "";
  }
  size_t last = e.find_last_not_of(' ');
  return std::string(e.substr(first, last - first + 1));
}

uint8_t CurrentAttribute() { return ColorAttribute(state().selected); }

uint8_t ColorAttribute(int index) {
  const ColorSpec& spec = state().spec;
  // Any index outside the spec reads as 0x00.
  return index >= 0 && static_cast<size_t>(index) < spec.size() ? spec[index] : 0x00;
}

uint8_t AttributeOf(std::string_view colour) {
  std::vector<std::string_view> entries = Entries(colour);
  if (!entries.empty()) {
    if (std::optional<uint8_t> attr = ParseColorEntry(entries[0])) {
      return *attr;
    }
  }
  // An empty string or an unparsable first entry falls back to the current attribute.
  return CurrentAttribute();
}

MonoStyle MonoStyleOf(uint8_t attr) {
  // Perceived brightness of the 16 colours.
  static constexpr int kLuma[16] = {0,  19,  100, 119, 51,  70,  101, 170,
                                    85, 104, 185, 204, 136, 155, 235, 255};
  const int fg = attr & 15;
  // The blink bit counts as a bright background, giving 16 background levels like the foreground.
  const int bg = ((attr >> 4) & 7) | ((attr & 0x80) != 0 ? 8 : 0);
  MonoStyle m;
  // Equal brightness cannot be shown in monochrome, so the text is hidden; N/N (0x00) is hidden
  // and not reversed.
  if (kLuma[fg] == kLuma[bg]) {
    m.hidden = true;
    m.reverse = kLuma[bg] >= 128;  // a blank of the background's brightness
    return m;
  }
  // E.g. 0x70: fg 0 has brightness 0 and bg 7 has 170, so the style is reverse; the lighter side 7
  // is neither intense nor a hue, so it is not bold.
  m.reverse = kLuma[bg] > kLuma[fg];
  const int light = m.reverse ? bg : fg;
  const bool hue = (light & 7) != 0 && (light & 7) != 7;
  m.bold = (light & 8) != 0 || hue;
  // Blue on either side is shown as an underline.
  m.underline = (fg & 7) == 1 || (bg & 7) == 1;
  return m;
}

bool DecideIsColor(int terminal_colors, bool no_color_env, bool mono_switch) {
  // Colour needs at least 8 terminal colours and neither the environment flag nor the mono switch.
  return terminal_colors >= 8 && !no_color_env && !mono_switch;
}

bool ISCOLOR() { return state().is_color; }

// Returns the previous setting.
bool SetIsColor(bool on) { return std::exchange(state().is_color, on); }

// The colour flag is left as it is.
void ResetColors() {
  state().spec = DefaultColorSpec();
  state().selected = 0;
}

}  // namespace tavix::rt::term
