// Process entry of the screensaver.
#include <cstdio>

int main(int argc, char** argv)
{
    std::puts("velmora: not yet runnable");
    return 1;
}
