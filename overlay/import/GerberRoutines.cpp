/*
 * Parses aperture definitions and aperture macro bodies for the Gerber import. It splits modifier
 * lists at 'X', works macro arithmetic, and turns one macro primitive into a code followed by
 * float parameters. ParseMacroPrimitive is the entry for a primitive: it may first seed
 * MacroVariables from the flash's modifiers, then handles either a "$n=" assignment through
 * EvaluateMacroExpression or a kPrefixes match whose comma-separated fields go through Parameter.
 * Parameter sends only text holding variables, parentheses or operators to the recursive
 * ExpressionReader, and plain numbers go straight to AtoF. Work is charged to the optional
 * ImportWork per operand and per primitive.
 */
#include "overlay/import/GerberRoutines.h"

#include "platform/CLocale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {
namespace {

// Gives the text before the first '*', or all of it when there is none.
std::string_view UpToStar(std::string_view text) {
    const size_t star = text.find('*');
    return star == std::string_view::npos ? text : text.substr(0, star);
}

// The count of characters used is not looked at, so text after the number has no effect here.
double AtoF(std::string_view token) {
    size_t used = 0;
    return StrToDoubleC(token, &used);
}

// A number past single precision's range is that far: infinite, which no field of a drawing holds,
// so the shape made of it is left out (a conversion beyond the range has no defined value).
float ToFloat(double value) {
    if (value > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -static_cast<double>(std::numeric_limits<float>::max())) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// Each call costs one unit on top of the characters, so an empty operand or a primitive that makes
// nothing still counts.
void Spend(ImportWork* work, size_t characters) {
    if (work != nullptr) {
        work->Spend(1 + characters);
    }
}

bool IsOperatorChar(char c) {
    return c == '+' || c == '-' || c == '/' || c == 'x' || c == 'X';
}

// A '+' or '-' at the start of an operand is its sign, not an operator.
bool IsOperatorAt(std::string_view text, size_t i) {
    const char c = text[i];
    if (!IsOperatorChar(c)) {
        return false;
    }
    // In "2x-3" the '-' follows 'x', and in "-3" it stands at index 0, so both are signs; in "2-3"
    // it is an operator.
    if ((c == '+' || c == '-') && (i == 0 || IsOperatorChar(text[i - 1]))) {
        return false;
    }
    return true;
}

// Leading signs fold together, so "--$2" gives +$2. Only the '$' path uses `sign`; a plain number
// goes to AtoF whole, signs included.
std::optional<float> Operand(std::string_view token, const MacroVariables& variables) {
    float sign = 1.0F;
    size_t start = 0;
    while (start < token.size() && (token[start] == '+' || token[start] == '-')) {
        if (token[start] == '-') {
            sign = -sign;
        }
        ++start;
    }
    if (start < token.size() && token[start] == '$') {
        int64_t number = 0;
        for (size_t i = start + 1; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
            // Past the table every number reads alike; leading zeros are free.
            number = std::min<int64_t>(number * 10 + (token[i] - '0'), MacroVariables::kCount + 1);
        }
        return sign * variables.Get(number);
    }
    return ToFloat(AtoF(token));
}

std::optional<float> Parameter(std::string_view token, const MacroVariables& variables, ImportWork* work) {
    // "1.5" and "-1.5" are read directly, because a leading '-' is a sign and not an operator;
    // "2x3", "$1" and "(4)" go to the evaluator.
    bool evaluate = token.find('$') != std::string_view::npos || token.find('(') != std::string_view::npos;
    for (size_t i = 0; i < token.size() && !evaluate; ++i) {
        evaluate = IsOperatorAt(token, i);
    }
    if (evaluate) {
        return EvaluateMacroExpression(token, variables, work);
    }
    Spend(work, token.size());
    return ToFloat(AtoF(token));
}

// Macro arithmetic as the format defines it: '+' and '-' below 'x', 'X' and '/', left to right,
// parentheses, signs; operands are '$' and a variable number or a decimal number of any length (an
// empty operand reads as 0). Worked in single precision, as one operation always was.
struct ExpressionReader {
    // Bounds the recursion. Parentheses or signs nested deeper than this make the expression give
    // nothing.
    static constexpr int kMaxDepth = 64;

    std::string_view text;
    const MacroVariables& variables;
    ImportWork* work = nullptr;
    // The read position. EvaluateMacroExpression accepts the result only when this reaches the end
    // of the text.
    size_t at = 0;

    bool Next(char c) const { return at < text.size() && text[at] == c; }

    std::optional<float> Sum(int depth) {
        std::optional<float> value = Product(depth);
        // Folds left to right, so "5-2-1" is (5-2)-1 = 2.
        while (value && (Next('+') || Next('-'))) {
            const char op = text[at++];
            const std::optional<float> right = Product(depth);
            if (!right) {
                return std::nullopt;
            }
            value = op == '+' ? *value + *right : *value - *right;
        }
        return value;
    }

    std::optional<float> Product(int depth) {
        std::optional<float> value = Factor(depth);
        // Products also fold left to right: "3x4/2" is 12/2 = 6.
        while (value && (Next('x') || Next('X') || Next('/'))) {
            const char op = text[at++];
            const std::optional<float> right = Factor(depth);
            if (!right) {
                return std::nullopt;
            }
            value = op == '/' ? (*right == 0.0F ? 0.0F : *value / *right) : *value * *right;
        }
        return value;
    }

    std::optional<float> Factor(int depth) {
        if (depth > kMaxDepth) {
            return std::nullopt;
        }
        // Each sign recurses one level, so "--3" is 3 and a long run of signs hits kMaxDepth.
        if (Next('+') || Next('-')) {
            const bool negative = text[at++] == '-';
            const std::optional<float> value = Factor(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            return negative ? -*value : *value;
        }
        if (Next('(')) {
            ++at;
            const std::optional<float> value = Sum(depth + 1);
            if (!value || !Next(')')) {
                return std::nullopt;
            }
            ++at;
            return value;
        }
        // An operand is an optional '$' then digits and dots. A letter stops it with nothing
        // consumed: in "2a" the operand is "2", 'a' is left unread, and the whole expression
        // fails.
        const size_t start = at;
        if (Next('$')) {
            ++at;
        }
        while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.')) {
            ++at;
        }
        Spend(work, at - start);
        return Operand(text.substr(start, at - start), variables);
    }
};

// The opening text of a primitive and the code stored in out[0]; "21,1," becomes 211.
struct Prefix {
    std::string_view text;
    float code;
};

// Longer prefixes first, so that "20,1," is not taken for "2," and a number.
constexpr Prefix kPrefixes[] = {
    {"20,0,", 200}, {"20,1,", 201}, {"21,0,", 210}, {"21,1,", 211}, {"22,0,", 220}, {"22,1,", 221},
    {"1,0,", 10},   {"1,1,", 11},   {"2,0,", 20},   {"2,1,", 21},   {"3,0,", 30},   {"3,1,", 31},
    {"4,0,", 40},   {"4,1,", 41},   {"5,0,", 50},   {"5,1,", 51},   {"6,", 6},      {"7,", 7},
};

} // namespace

// Variable numbers start at 1, so $1 is m_values[0].
float MacroVariables::Get(int64_t number) const {
    return number >= 1 && number <= static_cast<int64_t>(kCount) ? m_values[static_cast<size_t>(number - 1)]
                                                                 : 0.0F;
}

void MacroVariables::Set(int64_t number, float value) {
    if (number >= 1 && number <= static_cast<int64_t>(kCount)) {
        m_values[static_cast<size_t>(number - 1)] = value;
    }
}

// "1.2X0.5" gives {1.2×factor, 0.5×factor}. A trailing 'X' adds one more token that is empty, and
// empty text gives no values.
std::vector<double> ParseApertureModifiers(std::string_view text, double factor) {
    text = UpToStar(text);
    std::vector<double> values;
    if (text.empty()) {
        return values;
    }
    size_t start = 0;
    for (;;) {
        const size_t x = text.find('X', start);
        // When no 'X' is left, substr with npos takes the rest of the text.
        const std::string_view token = text.substr(start, x == std::string_view::npos ? x : x - start);
        values.push_back(AtoF(token) * factor);
        if (x == std::string_view::npos) {
            break;
        }
        start = x + 1;
    }
    return values;
}

std::optional<float> EvaluateMacroExpression(std::string_view text, const MacroVariables& variables,
                                             ImportWork* work) {
    text = UpToStar(text);
    if (text.empty()) {
        return 0.0F;
    }
    ExpressionReader reader{text, variables, work};
    const std::optional<float> value = reader.Sum(0);
    // Unread trailing text, such as the ')' in "2)", makes the whole expression give nothing.
    if (!value || reader.at != text.size()) {
        return std::nullopt;
    }
    return value;
}

MacroPrimitive ParseMacroPrimitive(std::string_view text, std::optional<std::string_view> modifiers,
                                   bool setVariables, MacroVariables& variables, ImportWork* work) {
    // The variables are set before the body is read, so $1 in the body sees the first modifier.
    // Variables beyond the modifier count keep whatever they held.
    if (setVariables && modifiers) {
        Spend(work, modifiers->size());
        const std::vector<double> values = ParseApertureModifiers(*modifiers, 1.0);
        for (size_t i = 0; i < values.size(); ++i) {
            variables.Set(static_cast<int64_t>(i) + 1, ToFloat(values[i]));
        }
    }
    text = UpToStar(text);
    // Charges one unit per primitive, whatever it turns out to be.
    Spend(work, 0);
    MacroPrimitive result;
    if (!text.empty() && text[0] == '$') {
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            return result;
        }
        int64_t number = 0;
        for (size_t i = 1; i < equals; ++i) {
            // Stops the number from growing past the table long before int64 could overflow. "$=5"
            // reads number 0, which Set ignores, yet it still counts as an assignment.
            if (text[i] < '0' || text[i] > '9' || number > 1000000) {
                return result;
            }
            number = number * 10 + (text[i] - '0');
        }
        const std::optional<float> value = EvaluateMacroExpression(text.substr(equals + 1), variables, work);
        // An expression that fails leaves kind Nothing and the variable unchanged.
        if (value) {
            variables.Set(number, *value);
            result.kind = MacroPrimitive::Kind::Assignment;
        }
        return result;
    }
    // The first match wins, which is why the table lists its longer prefixes first.
    for (const Prefix& prefix : kPrefixes) {
        if (text.substr(0, prefix.text.size()) != prefix.text) {
            continue;
        }
        result.out.push_back(prefix.code);
        std::string_view rest = text.substr(prefix.text.size());
        for (;;) {
            const size_t comma = rest.find(',');
            const std::optional<float> value = Parameter(rest.substr(0, comma), variables, work);
            // One field that does not evaluate discards the whole primitive, its code included.
            if (!value) {
                return MacroPrimitive{};
            }
            result.out.push_back(*value);
            if (comma == std::string_view::npos) {
                break;
            }
            rest = rest.substr(comma + 1);
        }
        result.kind = MacroPrimitive::Kind::Shape;
        return result;
    }
    // No prefix matched: kind Nothing with an empty out.
    return result;
}

} // namespace orv
