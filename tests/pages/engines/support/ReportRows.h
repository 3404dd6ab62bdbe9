/*
 * Helper that writes one row into a project's detail table "Detail_<project>.dat", with fixed
 * values in its last two fields.
 */
#pragma once

#include <QString>

#include "DataFixture.h"

// One row of a project's report table "Detail_<project>.dat".
inline void addReport(const QString& folder, int project, int id, int run, int engine, int score) {
  // The project number both names the table file and fills the DetPrj field.
  DataFixture::addRow(folder, QStringLiteral("Detail_%1.dat").arg(project),
                      {{"DetInd", id},
                       {"DetPrj", project},
                       {"DetPrc", run},
                       {"DetMch", engine},
                       {"DetSco", score},
                       {"DetHco", 200},
                       {"DetDat", 45000.5}});
}
