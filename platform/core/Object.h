#pragma once

// Every class of the platform names itself, for the layout loader's
// registry and for error messages.
#define QUENLO_CLASS(Name)                                         \
public:                                                            \
  static const char* StaticClassName() { return #Name; }           \
  const char* ClassName() const override { return #Name; }

class TObject {
public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const { return "TObject"; }
};
