// The left band's page before the area's first page, in remake metatiles.
#include "remake/velmora_draw.h"
#include <climits>

before_rec before;

void previous_page(int, int, int32_t* l0, uint32_t* mask) {
    *l0 = INT32_MIN;
    *mask = 0;
}
void before_forget() {}
