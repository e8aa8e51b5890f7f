// druvo_menu: the tray application.
#include "app/start/logic.h"
#include "app/start/startup.h"

int main(int argc, char** argv) { return druvo::startup::run(argc, argv, druvo::app::logic()); }
