// main.cpp - the program's entry point: the run itself is lurovMain, in
// the library that the tests and the fuzz targets link too.
#include "lurov.hpp"

int main(int argc, char **argv)
{
    return lurovMain(argc, argv);
}
