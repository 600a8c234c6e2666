/*
 * Holds the table of SCPI drivers that the tests run against the simulator. Each row joins a
 * driver's name and model code to an identity string, the name of the command set the simulator
 * answers with, and a factory that makes the driver. Two helpers build identities for the vendors
 * with many models, in the manufacturer, model, serial, firmware form of an *IDN? reply. The table
 * is a function-local static, built once on the first call and returned by reference, so every
 * caller sees the same rows in the same order.
 */
#include "tests/analyzers/support/DriverCatalogue.h"

#include "analyzers/drivers/generic/CSpectrumAnalyzerGeneric.h"
#include "analyzers/drivers/keysight/CSpectrumAnalyzerE4440A.h"
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9000A.h"
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9010A.h"
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9020A.h"
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9040B.h"
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9320B.h"
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9324C.h"
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9912ANew.h"
#include "analyzers/drivers/rigol/CSpectrumAnalyzerDSA.h"
#include "analyzers/drivers/rigol/CSpectrumAnalyzerRSA.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerESU.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFPL.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSG8.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSH.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSL.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSP.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSQ.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSU.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSV3.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSV4.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSW.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerZND.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerZNL.h"
#include "analyzers/drivers/siglent/CSpectrumAnalyzerSSA3075XR.h"

namespace orv::test {

namespace {

// One instance exists per driver type, so each row can store a plain function pointer; it returns
// a fresh driver, owned by the caller, through its SCPI base, which requires Driver to derive from
// CScpiSpectrumAnalyzer and be default-constructible.
template <class Driver> std::unique_ptr<CScpiSpectrumAnalyzer> Make() {
    return std::make_unique<Driver>();
}

// Only the model field varies; the serial and firmware fields are fixed, so "E4440A" becomes the
// second comma-separated field.
std::string Keysight(const char* model) {
    return std::string("Keysight Technologies,") + model + ",MY55150123,A.14.16";
}

// Built the same way for the other vendor: the model is the second field between a fixed
// manufacturer and fixed serial and firmware fields.
std::string Rs(const char* model) {
    return std::string("Rohde&Schwarz,") + model + ",100123/006,1.60";
}

} // namespace

const std::vector<CataloguedDriver>& ScpiDriverCatalogue() {
    // Each row's code, identity and command set must agree with the driver's model row and with
    // the simulator's command sets; names and codes differ across rows, but identities need not
    // (the N99xx row reuses the N9935B identity), so identity cannot serve as a key.
    static const std::vector<CataloguedDriver> drivers = {
        {"Generic", 1, "Acme Instruments,Null SA 3000,4711,1.0", "generic", &Make<CSpectrumAnalyzerGeneric>},
        {"E4440A", 29, Keysight("E4440A"), "psa", &Make<CSpectrumAnalyzerE4440A>},
        {"N9000A", 27, Keysight("N9000A"), "xseries", &Make<CSpectrumAnalyzerN9000A>},
        {"N9000B", 50, Keysight("N9000B"), "xseries", &Make<CSpectrumAnalyzerN9000B>},
        {"N9010A", 25, Keysight("N9010A"), "xseries", &Make<CSpectrumAnalyzerN9010A>},
        {"N9010B", 24, Keysight("N9010B"), "xseries", &Make<CSpectrumAnalyzerN9010B>},
        {"N9020A", 28, Keysight("N9020A"), "xseries", &Make<CSpectrumAnalyzerN9020A>},
        {"N9020B", 54, Keysight("N9020B"), "xseries", &Make<CSpectrumAnalyzerN9020B>},
        {"N9030A", 26, Keysight("N9030A"), "xseries", &Make<CSpectrumAnalyzerN9030A>},
        {"N9030B", 49, Keysight("N9030B"), "xseries", &Make<CSpectrumAnalyzerN9030B>},
        {"N9040B", 44, Keysight("N9040B"), "xseries", &Make<CSpectrumAnalyzerN9040B>},
        {"N9320B", 69, Keysight("N9320B"), "n9320b", &Make<CSpectrumAnalyzerN9320B>},
        {"N9324C", 70, Keysight("N9324C"), "n9324c", &Make<CSpectrumAnalyzerN9324C>},
        {"N9913B", 72, Keysight("N9913B"), "fieldfox", &Make<CSpectrumAnalyzerN9913B>},
        {"N9915B", 60, Keysight("N9915B"), "fieldfox", &Make<CSpectrumAnalyzerN9915B>},
        {"N9917A", 63, Keysight("N9917A"), "fieldfox", &Make<CSpectrumAnalyzerN9917A>},
        {"N9917B", 61, Keysight("N9917B"), "fieldfox", &Make<CSpectrumAnalyzerN9917B>},
        {"N9918A", 62, Keysight("N9918A"), "fieldfox", &Make<CSpectrumAnalyzerN9918A>},
        {"N9918B", 64, Keysight("N9918B"), "fieldfox", &Make<CSpectrumAnalyzerN9918B>},
        {"N9934B", 65, Keysight("N9934B"), "fieldfox", &Make<CSpectrumAnalyzerN9934B>},
        {"N9935B", 66, Keysight("N9935B"), "fieldfox", &Make<CSpectrumAnalyzerN9935B>},
        {"N99xx", 108, Keysight("N9935B"), "fieldfox", &Make<CSpectrumAnalyzerN99xx>},
        {"DSA", 52, "RIGOL TECHNOLOGIES,DSA875,DSA8A123400001,00.01.19", "rigol",
         &Make<CSpectrumAnalyzerDSA>},
        {"RSA", 53, "RIGOL TECHNOLOGIES,RSA5065,RSA5B123400002,00.01.06", "rigol",
         &Make<CSpectrumAnalyzerRSA>},
        {"SSA3075XR", 71, "Siglent Technologies,SSA3075X-R,SSA3XRBX1R0001,3.2.2.5.1", "siglent",
         &Make<CSpectrumAnalyzerSSA3075XR>},
        {"ESU", 43, Rs("ESU-8"), "rs", &Make<CSpectrumAnalyzerESU>},
        {"FPL", 51, Rs("FPL1007"), "rs", &Make<CSpectrumAnalyzerFPL>},
        {"FSG8", 40, Rs("FSG-8"), "rs", &Make<CSpectrumAnalyzerFSG8>},
        {"FSH", 19, Rs("FSH8"), "rs", &Make<CSpectrumAnalyzerFSH>},
        {"FSL", 23, Rs("FSL-6"), "rs", &Make<CSpectrumAnalyzerFSL>},
        {"FSP", 15, Rs("FSP-7"), "rs", &Make<CSpectrumAnalyzerFSP>},
        {"FSQ", 30, Rs("FSQ-8"), "rs", &Make<CSpectrumAnalyzerFSQ>},
        {"FSU", 34, Rs("FSU-8"), "rs", &Make<CSpectrumAnalyzerFSU>},
        {"FSV3", 38, Rs("FSV-7"), "rs", &Make<CSpectrumAnalyzerFSV3>},
        {"FSV4", 39, Rs("FSV4"), "rs", &Make<CSpectrumAnalyzerFSV4>},
        {"FSW", 41, Rs("FSW-8"), "rs", &Make<CSpectrumAnalyzerFSW>},
        {"ZND", 67, Rs("ZND-8"), "znd", &Make<CSpectrumAnalyzerZND>},
        {"ZNL", 68, Rs("ZNL6"), "rs", &Make<CSpectrumAnalyzerZNL>},
    };
    // The static lives until the program ends, so the returned reference never dangles.
    return drivers;
}

} // namespace orv::test
