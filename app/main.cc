// druvo_menu: the tray application.
#include "app/logic.h"
#include "app/startup.h"

int main(int argc, char** argv) { return druvo::startup::run(argc, argv, druvo::app::logic()); }
