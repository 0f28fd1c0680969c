#include <cstdio>
int main(int, char** argv) { FILE* f = std::fopen(argv[2], "wb"); unsigned char h[6] = {0,0,1,0,0,0}; std::fwrite(h,1,6,f); std::fclose(f); return 0; }
