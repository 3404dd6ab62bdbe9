/*
 * Builds the contact name from the salutation code: last and first name, the company, or empty for
 * any other code.
 */
#include "ContactName.h"

QString ContactNameOf(int salutation, const QString& firstName, const QString& lastName,
                      const QString& company) {
  switch (salutation) {
    case 1:
    case 2:
      return (lastName + u' ' + firstName).trimmed();
    case 3:
      return company.trimmed();
    default:
      return {};
  }
}
