// druvo_menu: the tray application.
#include "app/startup.h"

int main(int argc, char** argv) { return druvo::startup::run(argc, argv, {}); }
