#pragma once

// The order of engine names in the report's lists: as a German reader looks
// a name up ("Älpha" between "Alpha" and "Beta"), letter case aside.

#include <QString>
#include <QVector>

// The place of each name in that order, from 0; names that the order holds
// equal share a place, and the places leave no gaps.
QVector<int> GermanNameRanks(const QVector<QString>& names);
