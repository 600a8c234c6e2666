/*
 * Supplies the FSG8's model row and RBW rule tables to the FSL base, which drives the instrument.
 * ModelRow fills the positional constants and then sets the external-trigger, input-coupling and
 * RBW-pause fields by name. RbwTables hands the base four tables, each built once on first use.
 * Each timing table also names a ManualTimingValue.
 */
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSG8.h"

namespace orv {

namespace {

using R = RbwComparison;

const RbwRuleTable& TimingA() {
    // The thresholds fall from 0.1 to 0.000029 MHz while the values rise from 5 to 11250. The
    // table is built once and shared.
    static const RbwRuleTable table({{R::AtLeast, 0.1f, 5},
                                     {R::AtLeast, 0.03f, 10},
                                     {R::AtLeast, 0.009f, 30},
                                     {R::AtLeast, 0.003f, 75},
                                     {R::AtLeast, 0.001f, 150},
                                     {R::AtLeast, 0.0003f, 1500},
                                     {R::AtLeast, 0.0001f, 3750},
                                     {R::AtLeast, 0.000029f, 11250}},
                                    1, ManualTimingValue::SwitchTime);
    return table;
}

const RbwRuleTable& TimingB() {
    // The same thresholds as timing A, with smaller values at the narrow end: 2250 against 11250
    // for the lowest row.
    static const RbwRuleTable table({{R::AtLeast, 0.1f, 5},
                                     {R::AtLeast, 0.03f, 10},
                                     {R::AtLeast, 0.009f, 30},
                                     {R::AtLeast, 0.003f, 45},
                                     {R::AtLeast, 0.001f, 150},
                                     {R::AtLeast, 0.0003f, 315},
                                     {R::AtLeast, 0.0001f, 750},
                                     {R::AtLeast, 0.000029f, 2250}},
                                    0, ManualTimingValue::SwitchWait);
    return table;
}

const RbwRuleTable& Gate() {
    // Its lowest threshold is 0.00003 MHz, slightly above the 0.000029 used by both timing tables.
    static const RbwRuleTable table({{R::AtLeast, 0.1f, 10},
                                     {R::AtLeast, 0.03f, 15},
                                     {R::AtLeast, 0.009f, 30},
                                     {R::AtLeast, 0.003f, 50},
                                     {R::AtLeast, 0.001f, 80},
                                     {R::AtLeast, 0.0003f, 500},
                                     {R::AtLeast, 0.0001f, 2000},
                                     {R::AtLeast, 0.00003f, 9000}},
                                    10, ManualTimingValue::GateLength);
    return table;
}

const RbwRuleTable& ValueA() {
    // A single Above rule: 10 for RBWs above 0.0003 MHz, with 20 as the table's other value.
    static const RbwRuleTable table({{R::Above, 0.0003f, 10}}, 20);
    return table;
}

RsModelRow ModelRow() {
    RsModelRow row{"R&S-FSG8", 30001, 30001, 155, 50, 0.00003, 1, "GatedSweep", -1.0, {}};
    // The named fields are set after the aggregate initialisation, which covers only the leading
    // members.
    row.externalTriggerSource = true;
    row.sendsInputCoupling = true;
    row.rbwPausesMs = {300, 1000, 3500};
    return row;
}

} // namespace

CSpectrumAnalyzerFSG8::CSpectrumAnalyzerFSG8() : CSpectrumAnalyzerFSL(ModelRow()) {}

RsRbwTables CSpectrumAnalyzerFSG8::RbwTables() const {
    // References and a pointer to function-local statics are safe to hand out because those tables
    // live until program exit.
    return {TimingA(), TimingB(), Gate(), &ValueA()};
}

} // namespace orv
