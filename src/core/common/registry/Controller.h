#pragma once

#include <QObject>

namespace tolvex {

// Base of everything the registry holds: controllers, stores and their states.
// onInit runs once, the first time the registry hands the instance out;
// onClose runs when the registry removes or replaces it.
class Controller : public QObject {
    Q_OBJECT
public:
    explicit Controller(QObject *parent = nullptr) : QObject(parent) {}
    ~Controller() override = default;

    virtual void onInit() {}
    virtual void onClose() {}
};

} // namespace tolvex
