// Messages of the data tool shown safely on a terminal.
//
// Error messages repeat what came from outside: a CSV's column names and values,
// a path given on the command line. Passed on raw, a crafted value could send
// terminal escape sequences. Every control byte (C0 except the line feed that
// ends a message, DEL, and the C1 controls in their UTF-8 form) is shown as a
// visible escape ("\x1b") instead; every other byte passes unchanged.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace vdr::tool {

// The text with its control bytes escaped; `keep_newlines` lets line feeds pass.
std::string Escaped(std::string_view text, bool keep_newlines = false);

// While it lives, everything written to std::cerr is escaped on its way out.
class EscapedErrors : public std::streambuf {
  public:
    EscapedErrors();
    ~EscapedErrors() override;
    EscapedErrors(const EscapedErrors&) = delete;
    EscapedErrors& operator=(const EscapedErrors&) = delete;

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    void Put(unsigned char c);
    std::streambuf* target_;
    bool after_c2_ = false;  // a 0xC2 held back: it may open a C1 control
};

}  // namespace vdr::tool
