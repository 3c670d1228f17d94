/*
 * Entry point: hands the arguments to Program::Main and returns its exit code.
 */
#include "Program.h"

int main(int argc, char** argv)
{
    return Quorvel::Program::Main(argc, argv);
}
