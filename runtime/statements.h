// Everything a procedure calls: the statement primitives, the procedure calls and
// the engines' statements, in one include for the application's procedures.
#pragma once

#include "runtime/field_functions.h"
#include "runtime/file_statements.h"
#include "runtime/info_functions.h"
#include "runtime/logic_statements.h"
#include "runtime/memory_table.h"
#include "runtime/procedures.h"
#include "runtime/report_statements.h"
#include "runtime/screen_statements.h"
#include "runtime/string_functions.h"
#include "runtime/value_statements.h"
