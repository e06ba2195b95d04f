#pragma once
// ZORVOEXPLORERTOOLBAR_EXPORT marks what the browser toolbar's module exports
// to its tests and host: the classes and functions its public headers
// declare. The module is built with hidden visibility (README, "Exported
// symbols").

#define ZORVOEXPLORERTOOLBAR_EXPORT __attribute__((visibility("default")))
