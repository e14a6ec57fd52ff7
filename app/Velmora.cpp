// The program's main block: a second start hands its request to the running instance; the
// first creates the start-up password form, whose creation routes the start.
#include <windows.h>

#include <string>

#include "Forms.h"
#include "PassQuery.h"
#include "SingleInstance.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string first = FirstParameter();
  if (first == "-shutdown") {
    ShutdownRunningInstance();
    return 0;
  }
  TStartLock startLock;
  if (!CheckSingleInstance()) return 0;

  ui::TApplication& app = ui::Application();
  app.Initialize();
  // From here on a second start finds this instance; one that waits for the lock tests
  // once the password form's creation has decided whether this one runs.
  app.SetTitle(ApplicationTitle);
  app.ShowMainForm = false;
  frmPassQuery = app.CreateForm<TfrmPassQuery>(nullptr);
  StartDecided();
  app.Run();
  return 0;
}
