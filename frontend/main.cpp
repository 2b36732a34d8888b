#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  std::printf("Usage: %s [options] [game.cue | rom image]\n", argv[0]);
  return 0;
}
