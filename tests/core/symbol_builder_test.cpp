// The table builder: exact bytes of the entries it writes, items of other engines
// carried as given, groups and overlays, the vendor file's declaration read back
// by DecodeFileEntry, and typed accessors sharing each variable's one home.
#include "core/symbol_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/conversion.h"
#include "core/file_entry.h"
#include "core/picture_compiler.h"
#include "core/typed_access.h"

namespace vdr {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies one entry out of the table, with the length read from the entry's own head by
// EntryLength. An entry that does not fit the rest of the table gives an empty vector, so the
// comparison in the test fails instead of reading past the end. The symbol must lie inside the
// table, since the subtraction is unsigned.
Bytes At(const SymbolSpace& space, std::uint16_t symbol) {
    std::size_t offset = SymbolOffset(symbol);
    auto length = EntryLength(space.table.Bytes().data() + offset, space.table.Size() - offset);
    if (!length) return {};
    return Bytes(space.table.Bytes().begin() + static_cast<std::ptrdiff_t>(offset),
                 space.table.Bytes().begin() + static_cast<std::ptrdiff_t>(offset + *length));
}

// Entries and data grow side by side here, so each call's data address follows from the sizes
// before it: the string takes 23 bytes from 0x010203, the decimal 6 from 0x01021A, the passed
// flags 2 from 0x010220, the group 6 from 0x010222, and the parameter starts at 0x010228. Moving
// or resizing one declaration shifts the expected references after it.
TEST(SymbolBuilder, EntryBytes) {
    SymbolBuilder b;
    b.Data(0x10203);  // the next variable's data lies at 0x010203
    std::uint16_t str = b.StringVar(23);
    // A packed decimal of n digits takes n / 2 + 1 bytes in whole division: 11 digits take 6, and
    // the 5 digits in the group below take 3.
    std::uint16_t dec = b.DecimalVar(11, 0);
    std::uint16_t program = b.ProgramEntry(0x8010, 0x8020);
    std::uint16_t module = b.Module(3, 0x000100);
    std::uint16_t proc = b.ProcedureEntry(0xFFFF, 0x20, 0x8005);
    const std::uint16_t params[] = {0x0010, 0x0020};
    std::uint16_t header = b.ProcedureHeader(0x8123, params);
    std::uint16_t byte_const = b.ByteConst(0xAB);
    std::uint16_t short_const = b.ShortConst(-2);
    std::uint16_t long_const = b.LongConst(0x01020304);
    std::uint16_t real_const = b.RealConst(1.0);
    std::uint16_t string_const = b.StringConst("A");
    std::uint16_t group = b.BeginGroup();
    b.StringVar(3);
    b.DecimalVar(5, 0);
    b.EndGroup();
    std::uint16_t parameter = b.Parameter(27);
    SymbolSpace s = b.Finish();

    // After the kind comes the data reference, high byte first and then the low word with its low
    // byte first, so 0x010203 is stored as 01 03 02. The size closes the entry.
    EXPECT_EQ(At(s, str), (Bytes{27, 0x01, 0x03, 0x02, 23}));
    EXPECT_EQ(At(s, dec), (Bytes{26, 0x01, 0x1A, 0x02, 11, 0}));
    EXPECT_EQ(At(s, program), (Bytes{0, 0x10, 0x80, 0x20, 0x80}));
    // The module number is a word and the reference 0x000100 becomes 00 00 01. The closing FF FF
    // is written by the builder; the call passes no such value.
    EXPECT_EQ(At(s, module), (Bytes{1, 3, 0, 0x00, 0x00, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(At(s, proc), (Bytes{7, 0xFF, 0xFF, 0x00, 0x20, 0x00, 0x05, 0x80}));
    // The passed flags follow the decimal: 0x010203 + 23 + 6.
    EXPECT_EQ(At(s, header), (Bytes{4, 0x23, 0x81, 2, 0x01, 0x20, 0x02, 0x10, 0x00, 0x20, 0x00}));
    EXPECT_EQ(At(s, byte_const), (Bytes{13, 0xAB}));
    // -2 is 0xFFFE as a 16-bit word, stored low byte first.
    EXPECT_EQ(At(s, short_const), (Bytes{14, 0xFE, 0xFF}));
    EXPECT_EQ(At(s, long_const), (Bytes{15, 0x04, 0x03, 0x02, 0x01}));
    // 1.0 as an IEEE double is 0x3FF0000000000000, again low byte first.
    EXPECT_EQ(At(s, real_const), (Bytes{17, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(At(s, string_const), (Bytes{18, 1, 'A'}));
    // Group: its data after the two passed flags, 3 + 3 bytes, 2 fields.
    EXPECT_EQ(At(s, group), (Bytes{21, 0x01, 0x22, 0x02, 6, 0, 2, 0}));
    // The byte after kind 20 is the kind of variable the parameter stands for, here 27, a string.
    // The reference is the group's 0x010222 plus its 6 bytes.
    EXPECT_EQ(At(s, parameter), (Bytes{20, 27, 0x01, 0x28, 0x02}));
    // A new string is blanks, a new parameter's binding "not passed".
    EXPECT_EQ(StringRef(s, str).Get(), std::string(23, ' '));
    // The data area is indexed by the same numbers the references hold.
    EXPECT_EQ(s.data[0x10228], 0xFF);
}

TEST(SymbolBuilder, ItemsOfOtherEnginesAreCarriedAsGiven) {
    // Two items of the main menu's screen image, as stored.
    const Bytes selector = {0x0A, 0x20, 0x00, 0x1F, 0x00, 0x08, 0x1E, 0xFF, 0xFF, 0x4E, 0x00, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0xED, 0x00};
    const Bytes repeat = {0x09, 0x41, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02, 0x01, 0x01,
                          0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
    SymbolBuilder b;
    // A variable in front keeps the raw items away from offset 0, so the numbers Raw returns are
    // tested as real offsets.
    b.LongVar();
    std::uint16_t first = b.Raw(selector);
    std::uint16_t second = b.Raw(repeat);
    std::uint16_t picture = b.Picture(CompilePicture("@P###-###-####P").Bytes());
    SymbolSpace s = b.Finish();
    EXPECT_EQ(At(s, first), selector);
    EXPECT_EQ(At(s, second), repeat);
    // The symbols are local, so their numbers equal the table offsets that Walk lists. Walk steps
    // by each entry's computed length, so a misjudged length of a raw item would show up as a
    // wrong offset after it.
    EXPECT_EQ(s.table.Walk(), (std::vector<std::size_t>{0, first, second, picture}));
    // The picture between the P marks has 12 positions, and a pattern picture takes 25 bytes plus
    // 2 for each position, 49 in all.
    EXPECT_EQ(At(s, picture).size(), 25u + 2 * 12);
}

// A wrong operand is refused with invalid_argument and a call out of order with logic_error. The
// first derives from the second, so the logic_error checks would accept either.
TEST(SymbolBuilder, MisuseIsRefused) {
    SymbolBuilder b;
    std::uint16_t v = b.LongVar();
    // PictureVar wants the symbol of a picture entry, and v is a long variable.
    EXPECT_THROW(b.PictureVar(v), std::invalid_argument);
    EXPECT_THROW(b.EndGroup(), std::logic_error);
    EXPECT_THROW(b.StringField("X:Y", 3), std::logic_error);
    // The leading 27 is the kind of a string variable, while a picture entry begins with 19.
    const std::uint8_t not_a_picture[] = {27, 0, 0, 0, 5};
    EXPECT_THROW(b.Picture(not_a_picture), std::invalid_argument);
    // A group still open at Finish would have no final size or field count, so Finish refuses.
    b.BeginGroup();
    EXPECT_THROW(b.Finish(), std::logic_error);
}

// The vendor file as the application declares it.
struct VendorFile {
    // The calls follow the order the declaration needs: the name constant before the file that
    // refers to it, the fields between BeginFile and EndRecord, and the keys after the fields
    // whose symbols they list. Each test builds its own copy, because some of them damage the
    // tables or write into the data.
    VendorFile() {
        SymbolBuilder g(true);
        std::uint16_t name = g.StringConst("VDR1.DAT");
        file = g.BeginFile({"VDR1", name, "VDR", "   ", "RECORD", 0x00A8});
        product = g.StringField("VDR:PRODUCT", 23);
        std::uint16_t cls = g.StringField("VDR:CLASS", 5);
        std::uint16_t company = g.StringField("VDR:COMPANY", 27);
        std::uint16_t contact = g.StringField("VDR:CONTACT", 16);
        phone = g.DecimalField("VDR:PHONE", 11);
        g.DecimalField("VDR:FAX", 11);
        g.DecimalField("VDR:TOLL", 11);
        g.StringField("VDR:ADDRESS", 27);
        g.StringField("VDR:ADDRESS2", 27);
        std::uint16_t city = g.StringField("VDR:CITY", 15);
        std::uint16_t state = g.StringField("VDR:STATE", 2);
        std::uint16_t zip = g.DecimalField("VDR:ZIP", 9);
        g.StringField("VDR:CAT", 1);
        g.DecimalField("VDR:DATE", 7);
        g.StringField("VDR:COMMENTS1", 65);
        g.StringField("VDR:COMMENTS2", 65);
        g.StringField("VDR:COMMENTS3", 65);
        record = g.EndRecord();
        // Key components are given as field symbols in the order they stand in the key, which need
        // not be the order of the fields in the record.
        const std::vector<std::vector<std::uint16_t>> components = {
            {product, company, cls},     {cls, company, product},  {company, product, cls},
            {contact, company, product}, {city, company, product}, {state, company, product},
            {zip, company, product}};
        const char* names[] = {"VDR:BY_PRODUCT", "VDR:BY_CLASS", "VDR:BY_COMPANY", "VDR:BY_CONTACT",
                               "VDR:BY_CITY",    "VDR:BY_STATE", "VDR:BY_ZIP"};
        for (std::size_t k = 0; k < components.size(); ++k) {
            keys.push_back(g.Key(names[k], 0x30, components[k]));
        }
        // Must be read before Memo, which moves the next free address on. Passing it to BeginGroup
        // lays the group over the memo's bytes instead of giving it new ones.
        std::uint32_t notes = g.NextData();
        memo = g.Memo("NOTES", 1200, 60);
        memo_group = g.BeginGroup(notes);
        // 20 lines of 60 characters cover the memo's 1200 bytes exactly.
        memo_lines = g.StringArray(60, 20);
        g.EndGroup();
        g.EndFile();
        entry_mode = g.ShortVar();
        space = g.Finish();
    }
    SymbolSpace space;
    std::uint16_t file, product, phone, record, memo, memo_group, memo_lines, entry_mode;
    std::vector<std::uint16_t> keys;
};

TEST(SymbolBuilder, VendorFileDecodesToItsDeclaration) {
    VendorFile v;
    auto decoded = DecodeFileEntry(v.space, v.file);
    ASSERT_TRUE(decoded.has_value());
    const DeclaredFile& d = *decoded;
    EXPECT_EQ(d.label, "VDR1");
    EXPECT_EQ(d.name, "VDR1.DAT");
    EXPECT_EQ(d.prefix, "VDR");
    EXPECT_EQ(d.prefix_extra, "   ");
    EXPECT_EQ(d.record_name, "RECORD");
    EXPECT_EQ(d.attributes, 0x00A8);
    // The last field starts at 300 and is 65 bytes long, which gives 365.
    EXPECT_EQ(d.record_size, 365);
    EXPECT_EQ(d.record_symbol, v.record);

    // Type 3 is a string field and 8 a packed decimal. Length counts stored bytes, while digits is
    // 0 for strings. Offsets run without gaps: PHONE at 71 plus 6 bytes puts FAX at 77.
    struct Field {
        const char* name;
        std::uint8_t type;
        std::uint16_t offset, length;
        std::uint8_t digits;
    };
    const Field fields[] = {
        {"VDR:PRODUCT", 3, 0, 23, 0},     {"VDR:CLASS", 3, 23, 5, 0},
        {"VDR:COMPANY", 3, 28, 27, 0},    {"VDR:CONTACT", 3, 55, 16, 0},
        {"VDR:PHONE", 8, 71, 6, 11},      {"VDR:FAX", 8, 77, 6, 11},
        {"VDR:TOLL", 8, 83, 6, 11},       {"VDR:ADDRESS", 3, 89, 27, 0},
        {"VDR:ADDRESS2", 3, 116, 27, 0},  {"VDR:CITY", 3, 143, 15, 0},
        {"VDR:STATE", 3, 158, 2, 0},      {"VDR:ZIP", 8, 160, 5, 9},
        {"VDR:CAT", 3, 165, 1, 0},        {"VDR:DATE", 8, 166, 4, 7},
        {"VDR:COMMENTS1", 3, 170, 65, 0}, {"VDR:COMMENTS2", 3, 235, 65, 0},
        {"VDR:COMMENTS3", 3, 300, 65, 0},
    };
    // An ASSERT, because the loop below indexes 17 fields without a further check.
    ASSERT_EQ(d.fields.size(), 17u);
    for (std::size_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(d.fields[i].name, fields[i].name);
        EXPECT_EQ(d.fields[i].type, fields[i].type);
        EXPECT_EQ(d.fields[i].offset, fields[i].offset);
        EXPECT_EQ(d.fields[i].length, fields[i].length);
        EXPECT_EQ(d.fields[i].digits, fields[i].digits);
        EXPECT_EQ(d.fields[i].places, 0);
    }

    // A key's length is the sum of the stored lengths of its components: by contact 16 + 27 + 23 =
    // 66, by state 2 + 27 + 23 = 52, by zip 5 + 27 + 23 = 55.
    const std::uint16_t key_lengths[] = {55, 55, 55, 66, 65, 52, 55};
    ASSERT_EQ(d.keys.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(d.keys[k].length, key_lengths[k]);
        EXPECT_EQ(d.keys[k].flags, 0x30);
        EXPECT_FALSE(d.keys[k].index);
        EXPECT_EQ(d.keys[k].symbol, v.keys[k]);
    }
    EXPECT_EQ(d.keys[0].name, "VDR:BY_PRODUCT");
    EXPECT_EQ(d.keys[6].name, "VDR:BY_ZIP");
    const DeclaredKey& zip = d.keys[6];
    ASSERT_EQ(zip.components.size(), 3u);
    EXPECT_EQ(zip.components[0].type, 8);
    // Field numbers count from 1 in record order, so ZIP is 12, COMPANY 3 and PRODUCT 1.
    EXPECT_EQ(zip.components[0].field, 12);
    EXPECT_EQ(zip.components[0].offset, 160);
    EXPECT_EQ(zip.components[0].length, 5);
    EXPECT_EQ(zip.components[1].field, 3);
    EXPECT_EQ(zip.components[2].field, 1);
    EXPECT_EQ(zip.components[2].length, 23);

    ASSERT_TRUE(d.memo.has_value());
    EXPECT_EQ(d.memo->name, "NOTES");
    EXPECT_EQ(d.memo->length, 1200);
    EXPECT_EQ(d.memo->line_width, 60);
    EXPECT_EQ(d.memo->symbol, v.memo);

    // The first key's entry byte for byte: kind, name reference, file, flags,
    // length, components.
    Bytes key = At(v.space, v.keys[0]);
    // 10 bytes of head and a 2-byte symbol for each of the 3 components.
    ASSERT_EQ(key.size(), 16u);
    EXPECT_EQ(key[0], 39);
    EXPECT_EQ(ReadWord(key.data() + 4), v.file);
    EXPECT_EQ(key[6], 0x30);
    EXPECT_EQ(ReadWord(key.data() + 7), 55);
    EXPECT_EQ(key[9], 3);
    EXPECT_EQ(ReadWord(key.data() + 10), v.product);
}

TEST(SymbolBuilder, DamagedFileEntriesDoNotDecode) {
    VendorFile v;
    EXPECT_FALSE(DecodeFileEntry(v.space, v.record).has_value());  // not a file entry
    // Each kind of damage gets a fresh copy, so that a refusal can have only the one cause.
    VendorFile w;
    // The record group claims more fields than follow it.
    WriteWord(w.space.table.Bytes().data() + SymbolOffset(w.record) + 6, 400);
    // The word overwritten at offset 6 of the group entry is its field count, after the kind, the
    // reference and the size. 400 replaces 17.
    EXPECT_FALSE(DecodeFileEntry(w.space, w.file).has_value());
    VendorFile x;
    // The declaration block lies outside the data area.
    SymbolReference::Write(x.space.table.Bytes().data() + SymbolOffset(x.file) + 1, 0xFFFFF0);
    EXPECT_FALSE(DecodeFileEntry(x.space, x.file).has_value());
}

TEST(SymbolBuilder, MemoSeenAsLinesAndOneHomePerVariable) {
    VendorFile v;
    OperandContext context;
    // Both sides point to the same space, so a symbol resolves here whether it is numbered as
    // local or as global.
    context.local = context.global = &v.space;
    // The memo starts as 1200 blanks; the group of 20 lines of 60 lies over it.
    Operand memo = ResolveOperand(context, v.memo, true);
    EXPECT_EQ(TextOf(context, memo), std::string(1200, ' '));
    Operand lines = ResolveOperand(context, v.memo_group, true);
    // Equal places show that the group really overlies the memo; equal contents alone would not,
    // as both begin blank.
    EXPECT_EQ(lines.place, memo.place);
    EXPECT_EQ(lines.length, 1200);
    Operand line2 = ArrayElement(ResolveOperand(context, v.memo_lines, false), 2);
    WriteText(context, line2, "second line");
    Operand again = ResolveOperand(context, v.memo, true);
    EXPECT_EQ(TextOf(context, again).substr(60, 12), "second line ");

    // A typed accessor and the operand reach the same bytes.
    StringRef product(v.space, v.product);
    product.Set("WIDGETS");
    Operand field = ResolveOperand(context, v.product, true);
    // The field is 23 characters wide, so the 7 letters are followed by 16 blanks. Clipped drops
    // those again.
    EXPECT_EQ(TextOf(context, field), "WIDGETS" + std::string(16, ' '));
    EXPECT_EQ(product.Clipped(), "WIDGETS");
    DecimalRef phone(v.space, v.phone);
    phone.Set(5551234567.0);
    Operand number = ResolveOperand(context, v.phone, true);
    EXPECT_EQ(ReadReal(context, number), 5551234567.0);
    // Text shows all 11 digits, hence the leading zero before a 10-digit number.
    EXPECT_EQ(phone.Text(), "05551234567");
    ShortRef mode(v.space, v.entry_mode);
    Operand m = ResolveOperand(context, v.entry_mode, false);
    // The opposite direction from the fields above: written through the operand and read through
    // the accessor.
    WriteLong(context, m, 2);
    EXPECT_EQ(mode.Get(), 2);
    // The record group is the 365 bytes of its fields.
    Operand record = ResolveOperand(context, v.record, true);
    EXPECT_EQ(TextOf(context, record).substr(0, 7), "WIDGETS");
    EXPECT_EQ(record.length, 365);
}

}  // namespace
}  // namespace vdr
