// The file statements through their symbols: the engine's outcome lands in the
// runtime's error code, counts and pointers are pushed, soft failures do not stop
// the program and an unbound symbol does.
#include "runtime/file_statements.h"
#include "runtime/engine_states.h"

#include <gtest/gtest.h>

#include "core/conversion.h"
#include "core/eval_stack.h"
#include "core/symbol_builder.h"
#include "runtime/context.h"
#include "runtime/info_functions.h"
#include "runtime/runtime_state.h"
#include "support/datafile_fixture.h"

namespace vdr::runtime {
namespace {

// Drives the file statements against a small data file bound to one file symbol. Each test issues
// statements through that symbol, then checks the error code in the shared runtime state, the
// values left on the evaluation stack and the text in the record buffer. The steps of the main
// test build on each other: the file must be created before records are added, and later reads
// rely on the two records and the position left by earlier ones.
class FileStatementsTest : public vdr::testing::DataFileTest {
  protected:
    void SetUp() override {
        DataFileTest::SetUp();
        SymbolBuilder b;
        number_ = Symbol{b.LongVar()};
        space_ = b.Finish();
        // One space serves as both local and global; the context keeps its address, so it lives in
        // the fixture.
        Context().local = &space_;
        Context().global = &space_;
        BindFile(kFile, small_.file);
    }
    EngineStates fresh_;
    void SetNumber(std::int32_t v) {
        Operand op = ResolveOperand(Context(), number_.Number(), false);
        WriteLong(Context(), op, v);
    }
    // Popping consumes the value, so each call needs a statement that pushed one.
    std::int32_t Pushed() { return Stacks().PopInteger(); }

    static constexpr Symbol kFile{0x8123};
    vdr::testing::FileUnderTest small_{vdr::testing::SmallDeclaration()};
    SymbolSpace space_;
    Symbol number_;
};

TEST_F(FileStatementsTest, OutcomesLandInTheErrorCode) {
    OpenFile(kFile);
    EXPECT_EQ(State().error_code, kErrFileNotFound);  // soft: the program goes on
    CreateFile(kFile);
    EXPECT_EQ(State().error_code, 0);
    for (const char* name : {"ALPHA", "BRAVO"}) {
        small_.Fill(name);
        AddRecord(kFile);
        EXPECT_EQ(State().error_code, 0);
    }
    RecordCount(kFile);
    EXPECT_EQ(Pushed(), 2);
    RecordPointer(kFile);
    EXPECT_EQ(Pushed(), 2);

    SetNumber(1);
    GetRecord(kFile, number_);
    EXPECT_EQ(State().error_code, 0);
    EXPECT_EQ(small_.Text(5), "ALPHA");
    // Only records 1 and 2 exist, so 9 finds nothing.
    SetNumber(9);
    GetRecord(kFile, number_);
    EXPECT_EQ(State().error_code, kErrRecordNotFound);
    ErrorText();
    EXPECT_EQ(Stacks().PopString(), "RECORD NOT FOUND");
    EXPECT_EQ(small_.Text(5), "ALPHA");  // the buffer stays as it was

    // Given only the file, this goes ahead of the first record, so the next two reads return
    // ALPHA, then BRAVO.
    SetPosition(kFile);
    NextRecord(kFile);
    EXPECT_EQ(small_.Text(5), "ALPHA");
    NextRecord(kFile);
    EXPECT_EQ(small_.Text(5), "BRAVO");
    AtEndOfFile(kFile);
    EXPECT_EQ(Pushed(), 1);
    NextRecord(kFile);
    EXPECT_EQ(State().error_code, kErrRecordNotAvailable);
    // The next statement clears the code again.
    AtStartOfFile(kFile);
    EXPECT_EQ(State().error_code, 0);
    // Discards the flag AtStartOfFile pushed, leaving the stack clean for the count below.
    Pushed();

    SetNumber(1);
    GetRecord(kFile, number_);
    DeleteRecord(kFile);
    RecordCount(kFile);
    EXPECT_EQ(Pushed(), 1);
}

TEST_F(FileStatementsTest, AnUnboundSymbolIsAWrongKindError) {
    try {
        // SetUp binds only 0x8123, so 0x8200 has no file behind it.
        NextRecord(Symbol{0x8200});
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), kErrInvalidRecordDeclaration);
        EXPECT_EQ(e.Extra(), "ERROR IN NEXT");
    }
}

}  // namespace
}  // namespace vdr::runtime
