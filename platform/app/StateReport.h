#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/backend/Backend.h"

class TApplication;
class TForm;

// For tests that drive the program from outside: with QUENLO_STATE_FD naming
// an open socket, the loop writes there after every turn the events it
// dispatched and what changed in its forms since the turn before:
//   turn N EVENTS      (move:X,Y fdown:X,Y key:27 ..., window coordinates)
//   KEY VALUE          (only the keys whose value changed)
//   end
// "access" is the accessibility bridge's state (AccessState), "access-late"
// the keys that gave up waiting for its bus (AccessLateKeys).
// Off unless the variable is set; a socket that fails is given up.
class TStateReport {
public:
  static std::unique_ptr<TStateReport> FromEnvironment();
  explicit TStateReport(int AFd) : FFd(AFd) {}

  void Event(const TBackendEvent& AEvent);
  void FormShown(const TForm* AForm) { ++FShows[AForm]; }
  void Error(const std::string& AText);
  void Write(TApplication& AApp);

private:
  void Form(TForm* AForm, std::map<std::string, std::string>& AState, std::map<std::string, int>& AClasses);

  struct TMemoSum {
    int Lines = 0;
    std::uint64_t Hash = 0;
  };
  int FFd;
  std::uint64_t FTurn = 0;
  std::string FEvents;
  int FErrors = 0;
  std::string FLastError;
  std::map<const TForm*, int> FShows;
  std::map<std::string, TMemoSum> FMemos;
  std::map<std::string, std::string> FLast;
};
