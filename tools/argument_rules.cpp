#include "argument_rules.h"

#include <regex>
#include <string>
#include <string_view>

namespace melovra::tools {

namespace {

// The argument library reads integers as C does, "010" as octal 8 and "0x10"
// as 16, and floating-point values through strtod, which takes "nan" (that
// passes every range check), "inf" and hexadecimal. Here a number is what a
// person writes: decimal digits, and for a fraction a point and an exponent.
const std::regex integer_form{"[+-]?[0-9]+"};
const std::regex fraction_form{"[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?"};

enum class Kind { integer, fraction, other };

// By the type the option stores, which the library names first in its type
// name ("UINT", "INT:INT in [0 - 100]", "FLOAT").
Kind kind_of(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    const std::string_view first = std::string_view(type).substr(0, type.find(':'));
    if (first == "INT" || first == "UINT") return Kind::integer;
    if (first == "FLOAT") return Kind::fraction;
    return Kind::other;
}

// Blanks around a number are no part of it ("$(command)" may leave them).
std::string trimmed(const std::string& value) {
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

// Leading zeros dropped, so that the library reads the digits as decimal.
std::string decimal(const std::string& given) {
    const std::string value = trimmed(given);
    if (!std::regex_match(value, integer_form))
        throw CLI::ValidationError("'" + given + "' is not a whole number in decimal");
    const size_t sign = value[0] == '+' || value[0] == '-' ? 1 : 0;
    const size_t first_digit = std::min(value.find_first_not_of('0', sign), value.size() - 1);
    return value.substr(0, sign) + value.substr(first_digit);
}

std::string fraction(const std::string& given) {
    const std::string value = trimmed(given);
    if (!std::regex_match(value, fraction_form))
        throw CLI::ValidationError("'" + given + "' is not a number in decimal");
    return value;
}

std::string non_empty(const std::string& value) {
    if (value.empty()) throw CLI::ValidationError("an empty value");
    return value;
}

void apply(CLI::App& app) {
    for (CLI::Option* option : app.get_options()) {
        if (option->get_expected_min() == 0) continue;  // a flag
        // Each transform runs before the checks added earlier, the last
        // added first: the checks see the decimal value.
        switch (kind_of(*option)) {
        case Kind::integer:
            option->transform(decimal);
            break;
        case Kind::fraction:
            option->transform(fraction);
            break;
        case Kind::other:
            break;
        }
        option->transform(non_empty);
    }
    for (CLI::App* sub : app.get_subcommands({})) apply(*sub);
}

}  // namespace

void apply_argument_rules(CLI::App& app) { apply(app); }

}  // namespace melovra::tools
