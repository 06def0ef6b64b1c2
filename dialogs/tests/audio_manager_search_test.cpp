// The audio manager's search of the search paths, and opening a real store day through the disk source.
#include "dialogs/audio_manager_codes.h"
#include "dialogs/tests/audio_test_fixture.h"

int searchPlaceholder;
