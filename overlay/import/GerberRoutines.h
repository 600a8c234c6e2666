#pragma once

#include "overlay/import/ImportWork.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orv {

// The variables $1, $2, ... of one aperture macro flash. Reading one that was never set, or one out
// of the table, gives 0; setting one out of the table does nothing.
class MacroVariables {
public:
    static constexpr uint32_t kCount = 256;

    float Get(int64_t number) const;
    void Set(int64_t number, float value);
    void Clear() { m_values.fill(0.0F); }

private:
    std::array<float, kCount> m_values{};
};

// Splits an aperture's modifier text (ending in '*' or at its end) at 'X' and reads each token in the
// C locale, multiplied by factor (the unit factor). A number may have any length.
std::vector<double> ParseApertureModifiers(std::string_view text, double factor);

// The arithmetic of aperture macros: operands ('$' and a variable number, or a decimal number; an
// empty operand is 0) joined by '+', '-', 'x', 'X' and '/', products before sums, left to right, with
// parentheses and signs. Division by 0 gives 0. Text that is no such expression gives nothing. A
// number past single precision reads as infinite. Each operand is spent as work when `work` is given.
std::optional<float> EvaluateMacroExpression(std::string_view text, const MacroVariables& variables,
                                             ImportWork* work = nullptr);

// One primitive of a macro body (its text up to '*').
struct MacroPrimitive {
    enum class Kind { Shape, Assignment, Nothing };
    Kind kind = Kind::Nothing;
    // For a shape: out[0] the code with its exposure (10/11, 20/21, ..., 200/201, 210/211, 220/221,
    // 6, 7), then the parameters, as many as the text gives.
    std::vector<float> out;
};

// Parses one macro primitive. When setVariables is true and modifiers are given, the variables are
// first set from them ($1 from the first, not multiplied by the unit factor). "$n=expression" only
// sets variable n. A prefix outside the table (comments, primitive 0, a variable exposure) or a
// parameter that does not evaluate makes nothing. The primitive and each of its parameters are
// spent as work when `work` is given, so Cancel and the import's budget reach into a long one.
MacroPrimitive ParseMacroPrimitive(std::string_view text, std::optional<std::string_view> modifiers,
                                   bool setVariables, MacroVariables& variables, ImportWork* work = nullptr);

} // namespace orv
