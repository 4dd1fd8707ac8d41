#pragma once
// The parser: tokens to a syntax tree, by recursive descent with one function per rule
// of the grammar. A statement that cannot be parsed is reported and skipped up to the
// next ':' or line end, so that every error of a file is found in one run.

#include <vector>

#include "translator/scanner.h"
#include "translator/source.h"
#include "translator/tree.h"

Program parse(const SourceFile& file, const std::vector<Token>& tokens, Diagnostics& diagnostics);
