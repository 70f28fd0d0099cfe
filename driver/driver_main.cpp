// The qz program: the driver on the process's streams.
#include <iostream>

#include "driver/driver.h"

int main(int argc, char** argv) {
    return qz::runDriver(argc, argv, std::cin, std::cout, std::cerr);
}
