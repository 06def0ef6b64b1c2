// The built-in credits of the About box: 51 entries separated by "|".
#pragma once

#include <QString>

QString CreditsText();
