// The choices the play layer tells of that the settings keep: the view puts them in the
// settings record and writes the settings file.
#pragma once
#include "shell/play/notify.h"

// A slot chosen is put in the record and the file written; the file a dump or the remake
// ROM was loaded from likewise, when it is not the one the record holds already.
void choices_on_play(play_change change);
