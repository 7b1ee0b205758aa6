#pragma once

#include <string>
#include <string_view>

namespace grv::cli {

/// The readable text of an HTML fragment such as a parameter's help: the head, styles
/// and scripts are dropped, every tag goes, table rows, paragraphs and line breaks
/// become line ends, table cells are set apart by a blank, the common character
/// references are decoded and runs of blanks become one. Text that is not HTML comes
/// back with its blanks tidied.
std::string htmlToText(std::string_view html);

} // namespace grv::cli
