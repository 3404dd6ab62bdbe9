#include "SaveSettings.h"

TProgramSettings ProgramSettings;
QString CodeServiceUser;
QStringList Agents;
QStringList eMails;
QStringList eSelMails;
QStringList History;
