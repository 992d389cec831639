// dialog_win32_template.cpp - the extended dialog template's records, written byte by byte.
//
// The constants below are the documented values of the Windows style bits and predefined class
// atoms this file uses; they are spelt out here so the file compiles without windows.h.
#include "platform/dialog_win32_template.h"

#include <cstddef>
#include <limits>

namespace quillox {

namespace {

// Window and dialog styles.
constexpr std::uint32_t popupStyle = 0x80000000u;
constexpr std::uint32_t childStyle = 0x40000000u;
constexpr std::uint32_t visibleStyle = 0x10000000u;
constexpr std::uint32_t disabledStyle = 0x08000000u;
constexpr std::uint32_t captionStyle = 0x00C00000u;
constexpr std::uint32_t borderStyle = 0x00800000u;
constexpr std::uint32_t groupStyle = 0x00020000u;
constexpr std::uint32_t tabStopStyle = 0x00010000u;
constexpr std::uint32_t setFontStyle = 0x00000040u;
constexpr std::uint32_t modalFrameStyle = 0x00000080u;
constexpr std::uint32_t centreStyle = 0x00000800u;

// Button and static control styles.
constexpr std::uint32_t pushButtonStyle = 0x0u;
constexpr std::uint32_t defaultPushButtonStyle = 0x1u;
constexpr std::uint32_t autoCheckBoxStyle = 0x3u;
constexpr std::uint32_t groupBoxStyle = 0x7u;
constexpr std::uint32_t autoRadioButtonStyle = 0x9u;
constexpr std::uint32_t flatButtonStyle = 0x8000u;
constexpr std::uint32_t leftTextStyle = 0x0u;
constexpr std::uint32_t bitmapStyle = 0xEu;
constexpr std::uint32_t realSizeImageStyle = 0x800u;

// Predefined classes, named by atom after a 0xFFFF marker.
constexpr std::uint16_t ordinalMarker = 0xFFFFu;
constexpr std::uint16_t buttonClass = 0x0080u;
constexpr std::uint16_t staticClass = 0x0082u;

constexpr std::uint16_t normalWeight = 400;

// Appends little-endian fields to the growing template.
class RecordWriter {
public:
    explicit RecordWriter(std::vector<std::uint8_t>* bytes) : out(bytes) {}

    void word(std::uint16_t value) {
        out->push_back(static_cast<std::uint8_t>(value & 0xFFu));
        out->push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void dword(std::uint32_t value) {
        word(static_cast<std::uint16_t>(value & 0xFFFFu));
        word(static_cast<std::uint16_t>(value >> 16));
    }
    void byte(std::uint8_t value) { out->push_back(value); }
    // Dialog-unit coordinates are 16-bit signed in the record; a template never comes near the
    // limits, but one that did must not wrap round to the other side of the dialog.
    void coordinate(int value) {
        const int lowest = std::numeric_limits<std::int16_t>::min();
        const int highest = std::numeric_limits<std::int16_t>::max();
        const int clamped = value < lowest ? lowest : value > highest ? highest : value;
        word(static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped)));
    }
    void text(const char* utf8);
    void alignToDword() {
        while (out->size() % 4 != 0) out->push_back(0);
    }

private:
    std::vector<std::uint8_t>* out;
};

// Decodes one UTF-8 sequence at *text and advances past it; a malformed one gives U+FFFD and
// moves on by one byte, so a bad caption shows a mark instead of losing the rest of the text.
std::uint32_t nextCodePoint(const unsigned char** text) {
    const unsigned char* at = *text;
    const unsigned char lead = at[0];
    int length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80u) {
        length = 1;
        code = lead;
    } else if ((lead & 0xE0u) == 0xC0u) {
        length = 2;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0u) == 0xE0u) {
        length = 3;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8u) == 0xF0u) {
        length = 4;
        code = lead & 0x07u;
    }
    for (int i = 1; i < length; ++i) {
        if ((at[i] & 0xC0u) != 0x80u) {
            length = 0;   // also stops at the terminating zero
            break;
        }
        code = (code << 6) | (at[i] & 0x3Fu);
    }
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80u, 0x800u, 0x10000u};
    const bool surrogate = code >= 0xD800u && code <= 0xDFFFu;
    const bool valid = length > 0 && code >= smallest[length] && code <= 0x10FFFFu && !surrogate;
    *text = at + (valid ? length : 1);
    return valid ? code : 0xFFFDu;
}

// A zero-terminated UTF-16 string; nullptr writes the empty string.
void RecordWriter::text(const char* utf8) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(utf8 != nullptr ? utf8 : "");
    while (*at != 0) {
        const std::uint32_t code = nextCodePoint(&at);
        if (code < 0x10000u) {
            word(static_cast<std::uint16_t>(code));
        } else {
            word(static_cast<std::uint16_t>(0xD800u + ((code - 0x10000u) >> 10)));
            word(static_cast<std::uint16_t>(0xDC00u + ((code - 0x10000u) & 0x3FFu)));
        }
    }
    word(0);
}

bool usesButtonClass(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::RadioButton || kind == ControlKind::CheckBox ||
           kind == ControlKind::GroupBox;
}

std::uint32_t kindStyle(const DialogControl& control) {
    switch (control.kind) {
    case ControlKind::PushButton:
        return (control.style & DefaultButton) != 0 ? defaultPushButtonStyle : pushButtonStyle;
    case ControlKind::RadioButton:
        return autoRadioButtonStyle;
    case ControlKind::CheckBox:
        return autoCheckBoxStyle;
    case ControlKind::GroupBox:
        return groupBoxStyle;
    case ControlKind::Label:
        return leftTextStyle;
    case ControlKind::Picture:
        return bitmapStyle | realSizeImageStyle;
    }
    return leftTextStyle;
}

std::uint32_t itemStyle(const DialogControl& control) {
    std::uint32_t style = childStyle | visibleStyle | kindStyle(control);
    if ((control.style & StartsGroup) != 0) style |= groupStyle;
    if ((control.style & TabStop) != 0) style |= tabStopStyle;
    if ((control.style & Disabled) != 0) style |= disabledStyle;
    if ((control.style & Border) != 0) style |= borderStyle;
    if ((control.style & Flat) != 0 && usesButtonClass(control.kind)) style |= flatButtonStyle;
    return style;
}

void writeHeader(RecordWriter& out, const DialogTemplate& dialog) {
    out.word(1);               // version of the extended format
    out.word(ordinalMarker);   // marks the extended format
    out.dword(0);              // help context
    out.dword(0);              // extended style
    out.dword(popupStyle | captionStyle | modalFrameStyle | centreStyle | setFontStyle);
    out.word(static_cast<std::uint16_t>(dialog.controlCount));
    out.coordinate(0);   // centred by the system, so the position is never read
    out.coordinate(0);
    out.coordinate(dialog.width);
    out.coordinate(dialog.height);
    out.word(0);   // no menu
    out.word(0);   // the standard dialog class
    out.text(dialog.caption);
    out.word(static_cast<std::uint16_t>(dialog.fontPoints));
    out.word(normalWeight);
    out.byte(0);   // not italic
    out.byte(0);   // character set 0
    out.text(dialog.fontFamily);
}

void writeItem(RecordWriter& out, const DialogControl& control) {
    out.alignToDword();
    out.dword(0);   // help context
    out.dword(0);   // extended style
    out.dword(itemStyle(control));
    out.coordinate(control.x);
    out.coordinate(control.y);
    out.coordinate(control.width);
    out.coordinate(control.height);
    out.dword(static_cast<std::uint32_t>(control.id));   // -1 stays all ones, as silent controls have it
    out.word(ordinalMarker);
    out.word(usesButtonClass(control.kind) ? buttonClass : staticClass);
    out.text(control.kind == ControlKind::Picture ? nullptr : control.text);
    out.word(0);   // no creation data
}

} // namespace

std::vector<std::uint8_t> win32DialogTemplate(const DialogTemplate& dialog) {
    std::vector<std::uint8_t> bytes;
    RecordWriter out(&bytes);
    writeHeader(out, dialog);
    for (std::size_t i = 0; i < dialog.controlCount; ++i) writeItem(out, dialog.controls[i]);
    return bytes;
}

} // namespace quillox
