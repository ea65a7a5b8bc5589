// vormix1: full-screen editor of the input data file of the plastic
// deformation simulation. Usage: vormix1 FILE
#include "app/run.h"

int main(int argc, char** argv)
{
    return run(argc, argv);
}
