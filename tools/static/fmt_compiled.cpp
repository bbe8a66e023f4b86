// fmt's compiled part for the statically linked `melovra` command: Debian
// ships fmt as a shared library only, and its headers hold the whole of it.
// Including the implementation defines its functions here; the templates the
// shared library instantiates for the formatting of numbers are named below.
#include <fmt/format-inl.h>

namespace fmt::detail {
template auto thousands_sep_impl(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl(locale_ref) -> char;
}  // namespace fmt::detail
