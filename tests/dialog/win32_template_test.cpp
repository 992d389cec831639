// The setup dialog as the bytes Windows' dialog manager reads: the extended template's records
// walked field by field, checked against the original program's template (styles, ids, places,
// texts, font) and against the record format's own rules (four-byte items, UTF-16 strings).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/setup_dialog.h"
#include "platform/dialog_win32_template.h"

namespace quillox {
namespace {

// Reads the template the way the dialog manager does, failing the test on any overrun.
class RecordReader {
public:
    // Keeps a reference, so the vector must outlive the reader. What readTemplate returns holds
    // copies and does not depend on the vector any more.
    explicit RecordReader(const std::vector<std::uint8_t>& source) : bytes(source) {}

    std::size_t offset() const { return at; }
    bool atEnd() const { return at == bytes.size(); }
    // The low byte comes first: C0 08 reads as 0x08C0. An overrun moves the position to the end
    // and returns 0, which ends a text being read and lets the item loop stop, instead of failing
    // again for every byte.
    std::uint16_t word() {
        if (at + 2 > bytes.size()) {
            ADD_FAILURE() << "record runs past the end at byte " << at;
            at = bytes.size();
            return 0;
        }
        const std::uint16_t value = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return value;
    }
    // The low half is read in a statement of its own because the operands of | have no fixed order
    // of evaluation. The words 0x08C0 and 0x80C0, in this order, give 0x80C008C0.
    std::uint32_t dword() {
        const std::uint32_t low = word();
        return low | static_cast<std::uint32_t>(word()) << 16;
    }
    std::int16_t coordinate() { return static_cast<std::int16_t>(word()); }
    std::uint8_t byte() {
        if (at >= bytes.size()) {
            ADD_FAILURE() << "record runs past the end";
            return 0;
        }
        return bytes[at++];
    }
    // The terminating zero is consumed, so an empty text still takes one word. The test for the
    // end stops a text that has no terminator.
    std::u16string text() {
        std::u16string result;
        for (std::uint16_t unit = word(); unit != 0 && !atEnd(); unit = word()) result.push_back(unit);
        return result;
    }
    // Rounds up to a multiple of four counted from the start of the template: 5 becomes 8, and 8
    // stays 8.
    void skipToDword() { at = (at + 3) / 4 * 4; }

private:
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
};

// The members follow the order of the record, except offset, which is not in the bytes: it notes
// where the record began, so that the tests can check its alignment.
struct Item {
    std::size_t offset;
    std::uint32_t helpId, extendedStyle, style;
    std::int16_t x, y, width, height;
    std::uint32_t id;
    std::uint16_t classMarker, classAtom;
    std::u16string title;
    std::uint16_t extraBytes;
};

struct Header {
    std::uint16_t version, signature;
    std::uint32_t helpId, extendedStyle, style;
    std::uint16_t itemCount;
    std::int16_t x, y, width, height;
    std::uint16_t menu, windowClass;
    std::u16string caption;
    std::uint16_t points, weight;
    std::uint8_t italic, charset;
    std::u16string face;
};

// The fields are packed without padding, so the calls must keep this order. Menu and window class
// are read as one word each, which is right only while both are 0, meaning none; other values
// would bring more data. The font fields are there because the style announces a font.
Header readHeader(RecordReader& in) {
    Header h{};
    h.version = in.word();
    h.signature = in.word();
    h.helpId = in.dword();
    h.extendedStyle = in.dword();
    h.style = in.dword();
    h.itemCount = in.word();
    h.x = in.coordinate();
    h.y = in.coordinate();
    h.width = in.coordinate();
    h.height = in.coordinate();
    h.menu = in.word();
    h.windowClass = in.word();
    h.caption = in.text();
    h.points = in.word();
    h.weight = in.word();
    h.italic = in.byte();
    h.charset = in.byte();
    h.face = in.text();
    return h;
}

Item readItem(RecordReader& in) {
    // The padding belongs to the front of an item and not to the end of the one before, so nothing
    // is skipped after the last item.
    in.skipToDword();
    Item item{};
    item.offset = in.offset();
    item.helpId = in.dword();
    item.extendedStyle = in.dword();
    item.style = in.dword();
    item.x = in.coordinate();
    item.y = in.coordinate();
    item.width = in.coordinate();
    item.height = in.coordinate();
    // An extended item stores its id in four bytes, so an id of -1 arrives as 0xFFFFFFFF and not
    // as 0xFFFF.
    item.id = in.dword();
    // The marker 0xFFFF says that a predefined class number follows instead of a class name. Only
    // that form is read here; a name would put the later fields out of step.
    item.classMarker = in.word();
    item.classAtom = in.word();
    item.title = in.text();
    // A count above 0 would mean that creation data follows. The reader does not skip such data,
    // and the setup template's items are expected to have none.
    item.extraBytes = in.word();
    return item;
}

struct ReadTemplate {
    Header header;
    std::vector<Item> items;
    bool endsAfterLastItem;
};

ReadTemplate readTemplate(const std::vector<std::uint8_t>& bytes) {
    RecordReader in(bytes);
    ReadTemplate read;
    read.header = readHeader(in);
    // The item count in the header drives the loop, and the end of the bytes cuts it short. Too
    // few items then show up in the size of the list, and too many bytes in endsAfterLastItem.
    for (std::uint16_t i = 0; i < read.header.itemCount && !in.atEnd(); ++i) read.items.push_back(readItem(in));
    read.endsAfterLastItem = in.atEnd();
    return read;
}

constexpr std::uint16_t buttonAtom = 0x80, staticAtom = 0x82;

TEST(Win32DialogTemplate, TheSetupDialogIsTheOriginalTemplate) {
    const ReadTemplate read = readTemplate(win32DialogTemplate(setupDialogTemplate));
    const Header& h = read.header;
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.signature, 0xFFFF);
    EXPECT_EQ(h.helpId, 0u);
    EXPECT_EQ(h.extendedStyle, 0u);
    EXPECT_EQ(h.style, 0x80C008C0u) << "pop-up, caption, modal frame, centred, own font; no system menu";
    EXPECT_EQ(h.itemCount, 18);
    EXPECT_EQ(h.width, 151);
    EXPECT_EQ(h.height, 151);
    EXPECT_EQ(h.menu, 0);
    EXPECT_EQ(h.windowClass, 0);
    EXPECT_EQ(h.caption, u"Velmora 2005 Quillox by Tarnel");
    EXPECT_EQ(h.points, 8);
    EXPECT_EQ(h.weight, 400);
    EXPECT_EQ(h.italic, 0);
    EXPECT_EQ(h.charset, 0);
    EXPECT_EQ(h.face, u"Verdana");

    struct Expected {
        std::uint32_t id;
        std::uint16_t atom;
        const char16_t* title;
        int x, y, width, height;
        std::uint32_t style;
    };
    // The original program's template, control by control; the picture's title is empty because
    // the dialog sets the banner itself.
    const Expected expected[] = {
        {1, buttonAtom, u"NINJA!", 17, 129, 58, 14, 0x50018001},
        {1006, buttonAtom, u"800 x 600", 19, 79, 45, 10, 0x50000009},
        {1007, buttonAtom, u"1024 x 768", 19, 89, 50, 10, 0x50000009},
        {0xFFFFFFFF, buttonAtom, u"Resolution", 17, 70, 58, 30, 0x50000007},
        {1010, buttonAtom, u"Radio1", 82, 79, 10, 10, 0x50020009},
        {1011, buttonAtom, u"Radio1", 82, 89, 10, 10, 0x50000009},
        {0xFFFFFFFF, staticAtom, u"16 bpp", 92, 79, 30, 10, 0x50000000},
        {0xFFFFFFFF, staticAtom, u"32 bpp", 92, 89, 25, 10, 0x50000000},
        {0xFFFFFFFF, buttonAtom, u"Misc stuff", 78, 103, 54, 42, 0x50000007},
        {1012, buttonAtom, u"", 82, 112, 10, 10, 0x50010003},
        {0xFFFFFFFF, staticAtom, u"Fullscreen", 96, 113, 33, 10, 0x50020000},
        {1014, buttonAtom, u"", 82, 122, 10, 10, 0x58010003},
        {0xFFFFFFFF, staticAtom, u"Beer", 96, 123, 17, 10, 0x50020000},
        {2, buttonAtom, u"ZONK!", 17, 107, 58, 14, 0x50018001},
        {0xFFFFFFFF, staticAtom, u"", 2, 1, 147, 62, 0x5080080E},
        {0xFFFFFFFF, buttonAtom, u"Depth", 78, 70, 54, 30, 0x50000007},
        {1015, buttonAtom, u"", 82, 133, 16, 8, 0x58010003},
        {0xFFFFFFFF, staticAtom, u"Kung Fu", 96, 132, 31, 11, 0x50020000},
    };
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
    // Their order matters as well, since Windows takes the tab order from the order of the items.
    ASSERT_EQ(read.items.size(), std::size(expected));
    for (std::size_t i = 0; i < read.items.size(); ++i) {
        const Item& item = read.items[i];
        const Expected& want = expected[i];
        SCOPED_TRACE("control " + std::to_string(i + 1));
        EXPECT_EQ(item.offset % 4, 0u);
        EXPECT_EQ(item.helpId, 0u);
        EXPECT_EQ(item.extendedStyle, 0u);
        EXPECT_EQ(item.style, want.style) << std::hex << item.style;
        EXPECT_EQ(item.x, want.x);
        EXPECT_EQ(item.y, want.y);
        EXPECT_EQ(item.width, want.width);
        EXPECT_EQ(item.height, want.height);
        EXPECT_EQ(item.id, want.id);
        EXPECT_EQ(item.classMarker, 0xFFFF);
        EXPECT_EQ(item.classAtom, want.atom);
        EXPECT_EQ(item.title, want.title);
        EXPECT_EQ(item.extraBytes, 0);
    }
    EXPECT_TRUE(read.endsAfterLastItem) << "bytes left after the last item";
}

// An item has 28 fixed bytes before its title and 2 after it. The first title has 7 units and a
// terminator, 46 bytes in all, so 2 bytes of padding follow; the second has 2 units and a
// terminator, 36 bytes, and needs none. The first literal is split before the "e" because that
// letter would otherwise be read as part of the hexadecimal escape.
TEST(Win32DialogTemplate, TextsBecomeUtf16AndBadBytesAMark) {
    // Odd and even title lengths, so both paddings before the next item are exercised.
    const DialogControl controls[] = {
        {7, ControlKind::PushButton, "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", 0, 0, 10, 10, 0, 0},
        {8, ControlKind::CheckBox, "\xF0\x9D\x84\x9E", 0, 0, 10, 10, Flat, 0},
        {9, ControlKind::Label, "a\xC3(\xFF" "b\xED\xA0\x80" "c\xE0\x80\xAF", 0, 0, 10, 10, 0, 0},
        {10, ControlKind::Label, nullptr, 0, 0, 10, 10, 0, 0},
    };
    const DialogTemplate dialog = {"\xE2\x80\x9Cx\xE2\x80\x9D", "Caf\xC3\xA9", 9, 40, 20, 7, 7, controls, 4};
    const ReadTemplate read = readTemplate(win32DialogTemplate(dialog));
    EXPECT_EQ(read.header.caption, u"\u201Cx\u201D");
    EXPECT_EQ(read.header.face, u"Caf\u00E9");
    EXPECT_EQ(read.header.points, 9);
    ASSERT_EQ(read.items.size(), 4u);
    EXPECT_EQ(read.items[0].title, u"Gr\u00F6\u00DFe \u20AC");
    EXPECT_EQ(read.items[0].style, 0x50000000u) << "a plain push button";
    // The four bytes stand for U+1D11E, which UTF-16 writes as the two units D834 and DD1E.
    EXPECT_EQ(read.items[1].title, u"\U0001D11E") << "beyond 16 bits: a surrogate pair";
    EXPECT_EQ(read.items[1].style, 0x50008003u) << "a flat automatic check box";
    // A cut sequence, a byte no UTF-8 has, an encoded surrogate and an overlong '/' each show
    // replacement marks and the text goes on.
    const std::u16string bad = read.items[2].title;
    // These checks look at places and not at the number of marks, so they hold whether a bad
    // sequence gives one mark or one for each byte.
    EXPECT_EQ(bad.front(), u'a');
    EXPECT_NE(bad.find(u"\uFFFD("), std::u16string::npos) << "the cut sequence ate the '('";
    EXPECT_EQ(bad.find(u'/'), std::u16string::npos) << "an overlong form decoded";
    // D800 is what the bytes ED A0 80 would give if they were decoded by the plain three-byte
    // rule.
    EXPECT_EQ(bad.find(u'\xD800'), std::u16string::npos) << "an encoded surrogate passed through";
    EXPECT_NE(bad.find(u'b'), std::u16string::npos);
    // The text ends with the overlong form, so its last unit has to be a mark.
    EXPECT_EQ(bad.back(), u'\uFFFD');
    // A control without a text pointer must still write the terminator, or the fields after the
    // title would be read from the wrong place.
    EXPECT_EQ(read.items[3].title, u"");
    for (const Item& item : read.items) EXPECT_EQ(item.offset % 4, 0u) << "item " << item.id;
    EXPECT_TRUE(read.endsAfterLastItem);
}

} // namespace
} // namespace quillox
