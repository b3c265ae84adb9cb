/*
 * Declares the exception root and the kinds derived from it, which differ only in type, so a
 * handler can catch one kind or Exception for them all.
 */
#pragma once
#include <exception>
#include <string>

// The root of every failure the platform and the screens raise.
class Exception : public std::exception {
public:
  explicit Exception(std::string AMessage) : FMessage(std::move(AMessage)) {}
  const std::string& Message() const { return FMessage; }
  // The pointer is good only as long as this exception object lives.
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

// Inherits the base's constructors, so each kind is built from a message. The semicolon comes from
// the place of use.
#define QUENLO_EXCEPTION(Name, Base)          \
  class Name : public Base {                  \
  public:                                     \
    using Base::Base;                         \
  }

QUENLO_EXCEPTION(EComponentError, Exception);
QUENLO_EXCEPTION(EStringListError, Exception);
QUENLO_EXCEPTION(EResNotFound, Exception);
QUENLO_EXCEPTION(EInvalidOperation, Exception);
QUENLO_EXCEPTION(EConvertError, Exception);
QUENLO_EXCEPTION(EStyleError, Exception);
QUENLO_EXCEPTION(EGraphicError, Exception);
QUENLO_EXCEPTION(EBackendError, Exception);
