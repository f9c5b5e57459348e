#include <cstdio>

int main()
{
    std::puts("orbvane-helper");
    return 0;
}
