// Tests of the script lexer, grammar, expressions, version scripts and
// the SECTIONS dump.
#include <gtest/gtest.h>

#include "errors.h"
#include "parameters.h"
#include "script.h"
#include "yyscript.h"

namespace
{
TEST(ScriptTest, Placeholder)
{
}
}
