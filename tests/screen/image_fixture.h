// A display test with one procedure's symbol space holding a screen image at
// symbol 7, built from a list of items and the symbols declared after it, and the
// screen engine serving that context's screen operands and drawing its images.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/operand.h"
#include "core/symbol_builder.h"
#include "display_fixture.h"
#include "screen/image_builder.h"
#include "screen/screen_operands_impl.h"
#include "screen/window_stack.h"

namespace vdr::screen::testing {

class ImageTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        operands_.emplace(context_);
    }
    void TearDown() override {
        DisplayTest::TearDown();
        operands_.reset();
    }

    // The image's items, then the symbols after it (`symbols` may patch the items'
    // words through SymbolBuilder::SetWord).
    void Build(const ScreenSpec& desc, const std::function<void(ImageBuilder&)>& items,
               const std::function<void(SymbolBuilder&)>& symbols = {}) {
        pool_ = TextPool{};
        SymbolBuilder table;
        table.ProcedureHeader(0x8000, {});
        ImageBuilder image(pool_, desc);
        items(image);
        table.Raw(image.Bytes());
        if (symbols) symbols(table);
        space_ = table.Finish();
        context_.local = &space_;
    }
    ScreenControlBlock& Open() { return OpenScreen(context_, 7, &pool_); }
    std::uint8_t ItemByte(std::uint16_t symbol, std::size_t at) const {
        return space_.table.Bytes()[symbol + at];
    }

    OperandContext context_;
    std::optional<ScreenItemOperands> operands_;
    SymbolSpace space_;
    TextPool pool_;
};

}  // namespace vdr::screen::testing
