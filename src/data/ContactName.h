#pragma once

// ContactName: the name of a project's contact person as the keyword editor
// and the meta data take it, from the salutation and the name fields.

#include <QString>

// "last first" for the salutations "Herr" and "Frau" (1 and 2), the company
// for "Firma" (3), empty for none; trimmed.
QString ContactNameOf(int salutation, const QString& firstName, const QString& lastName,
                      const QString& company);
