// The game program: the whole game over the SDL platform backend.
#include "app/entry.h"

int main() { return zev::gameMain(); }
