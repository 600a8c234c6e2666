/*
 * Configures the FSV4 as an FSL-derived driver: ModelRow builds the model's limits and feature
 * flags for the base constructor, and RbwTables hands the base four RBW rule tables. Each table is
 * a function-local static, so it is built once on first use and then shared by every driver
 * object. The rows in each table run from the widest RBW threshold down to the narrowest.
 */
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSV4.h"

namespace orv {

namespace {

using R = RbwComparison;

const RbwRuleTable& TimingA() {
    static const RbwRuleTable table({{R::AtLeast, 0.01f, 0},
                                     {R::AtLeast, 0.003f, 30},
                                     {R::AtLeast, 0.001f, 150},
                                     {R::AtLeast, 0.0003f, 1500},
                                     {R::AtLeast, 0.0001f, 3750},
                                     {R::AtLeast, 0.000029f, 11250}},
                                    1);
    return table;
}

const RbwRuleTable& TimingB() {
    static const RbwRuleTable table({{R::AtLeast, 0.003f, 45},
                                     {R::AtLeast, 0.001f, 150},
                                     {R::AtLeast, 0.0003f, 315},
                                     {R::AtLeast, 0.0001f, 750},
                                     {R::AtLeast, 0.000029f, 2250}},
                                    0);
    return table;
}

const RbwRuleTable& Gate() {
    static const RbwRuleTable table({{R::AtLeast, 0.001f, 80},
                                     {R::AtLeast, 0.0003f, 500},
                                     {R::AtLeast, 0.0001f, 2000},
                                     {R::AtLeast, 0.000029f, 9000}},
                                    10);
    return table;
}

const RbwRuleTable& ValueA() {
    static const RbwRuleTable table({{R::Above, 0.0003f, 6}}, 12);
    return table;
}

// Aggregate initialisation fills the leading members in order; the flags and pauses set afterwards
// are the members that differ from the row's defaults.
RsModelRow ModelRow() {
    RsModelRow row{"R&S-FSV4", 32001, 32001, 101, 50, 0.00003, 2, "GatedSweep", -1.0, {}};
    row.externalTriggerSource = true;
    row.sendsInputCoupling = true;
    row.rbwPausesMs = {100, 1000, 2000};
    return row;
}

} // namespace

CSpectrumAnalyzerFSV4::CSpectrumAnalyzerFSV4() : CSpectrumAnalyzerFSL(ModelRow()) {}

RsRbwTables CSpectrumAnalyzerFSV4::RbwTables() const {
    // The fourth member is a pointer, unlike the other three; the ZND driver builds its tables
    // with only three members.
    return {TimingA(), TimingB(), Gate(), &ValueA()};
}

} // namespace orv
